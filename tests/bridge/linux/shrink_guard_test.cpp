// The SIGBUS guard on real shared mappings whose objects shrink under them, and what happens to
// every SIGBUS it does not answer for. Cases that change the process's signal action, or that end
// with the process killed, run in a child process of their own.

#include "bridge/shrink_guard.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace {

constexpr std::size_t kPage = 4096;
// Four pages, 16384 bytes, leave room for a shrink to one page with whole pages still lying past
// the new end.
constexpr std::size_t kBytes = 4 * kPage;

// A shared mapping of a memory file of its own, kBytes long until the test shrinks the file.
class SharedMapping {
 public:
  // Any step that fails leaves base null, which made() reports, so a test has to check made()
  // before touching base. A file that was created but not sized or mapped is still closed by the
  // destructor.
  explicit SharedMapping(int protection = PROT_READ | PROT_WRITE)
      : fd(memfd_create("shrink_guard_test", 0)) {
    if (fd < 0 || ftruncate(fd, kBytes) != 0) return;
    void* mapped = mmap(nullptr, kBytes, protection, MAP_SHARED, fd, 0);
    if (mapped != MAP_FAILED) base = static_cast<unsigned char*>(mapped);
  }
  // The mapping keeps its full length when the file shrinks, so all kBytes are unmapped whatever
  // size the file has by then.
  ~SharedMapping() {
    if (base != nullptr) munmap(base, kBytes);
    if (fd >= 0) close(fd);
  }
  // A copy would unmap the same range and close the same descriptor a second time.
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;

  [[nodiscard]] bool made() const { return base != nullptr; }
  // ASSERT_EQ leaves only this function when it fails, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void shrinkTo(off_t bytes) const { ASSERT_EQ(ftruncate(fd, bytes), 0) << std::strerror(errno); }
  // Moving the file position does no harm here, since fileByte() reads with pread at an offset of
  // its own.
  [[nodiscard]] off_t size() const {
    const off_t end = lseek(fd, 0, SEEK_END);
    return end;
  }
  // The byte at offset as the file holds it, not as the mapping shows it.
  [[nodiscard]] int fileByte(off_t offset) const {
    unsigned char byte = 0;
    // An offset past the end of the file reads no byte and gives -1, which no stored byte from 0
    // to 255 can be mistaken for.
    return pread(fd, &byte, 1, offset) == 1 ? byte : -1;
  }

  int fd;
  unsigned char* base = nullptr;
};

// The system keeps the page that holds the new end and raises SIGBUS only for pages after it.
// Shrunk to 100 bytes, the file still backs offsets 0 to 4095 of the mapping, so offset 2000 is
// written without a fault while 4101 faults. Shrunk to 0, it backs no page and even offset 0
// faults.
struct ShrinkCase {
  const char* label;
  off_t shrinkTo;
  std::size_t offset;
  bool faults;  // the offset lies in a page wholly past the new end
  // GoogleTest finds this by argument lookup and prints the label for a failing row instead of its
  // raw bytes.
  friend void PrintTo(const ShrinkCase& row, std::ostream* out) { *out << row.label; }
};

class ShrunkUnderAGuardedMapping : public testing::TestWithParam<ShrinkCase> {};

}  // namespace

TEST_P(ShrunkUnderAGuardedMapping, AWriteCompletesAndOnlyAFaultFlagsTheRange) {
  const ShrinkCase& row = GetParam();
  const SharedMapping mapping;
  ASSERT_TRUE(mapping.made());
  // The range is guarded while the file still has its full size, so the guard is in place before
  // any page can fault.
  const int token = guardMapping(mapping.base, kBytes);
  ASSERT_GE(token, 0);
  ASSERT_NO_FATAL_FAILURE(mapping.shrinkTo(row.shrinkTo));

  // In the faulting rows this store raises SIGBUS, and the test gets past it only if the guard
  // lets the store finish.
  mapping.base[row.offset] = 0x77;

  EXPECT_EQ(mapping.base[row.offset], 0x77);
  EXPECT_EQ(mappingBroken(token), row.faults);
  EXPECT_EQ(mapping.size(), row.shrinkTo) << "a write past the end must not grow the file";
  // Offset 2000 of a 100-byte file is writable in the mapping but is no byte of the file, so only
  // a row such as offset 50 can be checked in the file itself.
  if (!row.faults && static_cast<off_t>(row.offset) < row.shrinkTo) {
    EXPECT_EQ(mapping.fileByte(static_cast<off_t>(row.offset)), 0x77);
  }
  unguardMapping(token);
}

// The labels become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ShrunkUnderAGuardedMapping,
    testing::Values(ShrinkCase{"ToNothing", 0, 100, true},
                    ShrinkCase{"ToNothingLastPage", 0, kBytes - 1, true},
                    ShrinkCase{"To100BytesWithinThem", 100, 50, false},
                    ShrinkCase{"To100BytesInTheirPage", 100, 2000, false},
                    ShrinkCase{"To100BytesPastTheirPage", 100, kPage + 5, true},
                    ShrinkCase{"ToOnePagePastIt", static_cast<off_t>(kPage), 3 * kPage, true}),
    [](const testing::TestParamInfo<ShrinkCase>& info) { return std::string(info.param.label); });

// A reader's mapping: reading past the end sees zeros and flags the range.
TEST(ShrinkGuard, AReadPastTheEndSeesZeros) {
  const SharedMapping writer;
  ASSERT_TRUE(writer.made());
  // A new memory file is all zeros. This byte makes the later zero mean something: it can't be
  // what the file held there before.
  writer.base[3 * kPage] = 0x55;
  void* mapped = mmap(nullptr, kBytes, PROT_READ, MAP_SHARED, writer.fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  // Volatile makes the compiler carry out the read, which is what has to fault.
  const auto* reader = static_cast<const volatile unsigned char*>(mapped);
  const int token = guardMapping(mapped, kBytes);
  ASSERT_GE(token, 0);
  ASSERT_NO_FATAL_FAILURE(writer.shrinkTo(static_cast<off_t>(kPage)));

  EXPECT_EQ(reader[3 * kPage], 0);
  EXPECT_TRUE(mappingBroken(token));
  unguardMapping(token);
  // This second mapping belongs to no SharedMapping, so the test unmaps it by hand.
  munmap(mapped, kBytes);
}

TEST(ShrinkGuard, GuardingARangeAgainClearsItsFlagAndKeepsItsToken) {
  const SharedMapping mapping;
  ASSERT_TRUE(mapping.made());
  const int token = guardMapping(mapping.base, kBytes);
  ASSERT_GE(token, 0);
  ASSERT_NO_FATAL_FAILURE(mapping.shrinkTo(0));
  // With the file at 0 bytes even the first page faults, which sets the flag that the second
  // guarding must clear.
  mapping.base[0] = 1;
  ASSERT_TRUE(mappingBroken(token));

  EXPECT_EQ(guardMapping(mapping.base, kBytes), token);
  EXPECT_FALSE(mappingBroken(token));
  unguardMapping(token);
}

namespace {

// What a child process sets up before ours is installed, what it then does, and how it ends.
enum class Earlier { infoHandler, plainHandler, systemDefault, ignored };
// A fault carries the address that was touched; a signal sent with kill has none to compare.
enum class Trigger { faultOutside, sentByItself };
enum class Outcome { earlierHandlerRan, killedBySigbus, wentOn };

// These two differ from the codes 1 to 6, each of which names what went wrong in the child: 1 a
// wrong address, 2 the earlier action, 3 the mappings, 4 the guard, 5 a shrink, 6 a flag not set.
constexpr int kEarlierHandlerExit = 42;
constexpr int kWentOnExit = 7;

// Set just before the faulting write and read by the handler on the same thread, so a plain
// variable is enough.
std::uintptr_t expectedAddress = 0;

extern "C" void earlierInfoHandler(int /*signal*/, siginfo_t* info, void* /*context*/) {
  // A fault must arrive as the system gave it: same address.
  const bool sent = info->si_code <= 0;
  // For a sent signal this comparison says nothing, so the exit code below lets it pass on sent
  // alone.
  const bool sameAddress = reinterpret_cast<std::uintptr_t>(info->si_addr) == expectedAddress;
  _exit(sent || sameAddress ? kEarlierHandlerExit : 1);
}

// Without a siginfo_t it can only show that it was reached. Both handlers leave with _exit, which
// is allowed in a signal handler; returning from a real fault would run the same write again.
extern "C" void earlierPlainHandler(int /*signal*/) { _exit(kEarlierHandlerExit); }

void installEarlier(Earlier earlier) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  switch (earlier) {
    case Earlier::infoHandler:
      action.sa_sigaction = &earlierInfoHandler;
      // SA_SIGINFO tells the system to call the three-argument form; the other cases leave the
      // flags at zero and use sa_handler.
      action.sa_flags = SA_SIGINFO;
      break;
    case Earlier::plainHandler: action.sa_handler = &earlierPlainHandler; break;
    case Earlier::systemDefault: action.sa_handler = SIG_DFL; break;
    case Earlier::ignored: action.sa_handler = SIG_IGN; break;
  }
  if (sigaction(SIGBUS, &action, nullptr) != 0) _exit(2);
}

// The child: after the trigger, ours must still answer for its range.
[[noreturn]] void runChild(Earlier earlier, Trigger trigger) {
  // A child killed on purpose leaves no core file behind.
  const rlimit noCore{0, 0};
  (void)setrlimit(RLIMIT_CORE, &noCore);
  // This must come before guardMapping, so that the guard finds this action as the one already in
  // place.
  installEarlier(earlier);
  const SharedMapping guarded;
  const SharedMapping unguarded;
  if (!guarded.made() || !unguarded.made()) _exit(3);
  const int token = guardMapping(guarded.base, kBytes);
  if (token < 0) _exit(4);
  if (trigger == Trigger::faultOutside) {
    if (ftruncate(unguarded.fd, 0) != 0) _exit(5);
    // Recorded before the write, because the handler ends the process and nothing after the fault
    // would run.
    expectedAddress = reinterpret_cast<std::uintptr_t>(unguarded.base + 10);
    *static_cast<volatile unsigned char*>(unguarded.base + 10) = 1;
  } else {
    (void)kill(getpid(), SIGBUS);
  }
  // Reached only if the child outlives the trigger, as with a sent signal that was ignored. A
  // fault in the guarded range then shows that the guard's handler is still installed.
  if (ftruncate(guarded.fd, 0) != 0) _exit(5);
  guarded.base[10] = 1;
  _exit(mappingBroken(token) ? kWentOnExit : 6);
}

struct ChainCase {
  const char* label;
  Earlier earlier;
  Trigger trigger;
  Outcome outcome;
  friend void PrintTo(const ChainCase& row, std::ostream* out) { *out << row.label; }
};

class SigbusOutsideTheGuard : public testing::TestWithParam<ChainCase> {};

}  // namespace

TEST_P(SigbusOutsideTheGuard, MeetsWhatWasThereBefore) {
  const ChainCase& row = GetParam();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // runChild never returns, so the child can't run on into the parent's checks or the remaining
  // tests.
  if (child == 0) runChild(row.earlier, row.trigger);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);

  switch (row.outcome) {
    case Outcome::earlierHandlerRan:
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), kEarlierHandlerExit);
      break;
    case Outcome::killedBySigbus:
      // The signal number has meaning only for a child that a signal ended, so that is asserted
      // first, as WIFEXITED is before an exit code.
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGBUS);
      break;
    case Outcome::wentOn:
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), kWentOnExit);
      break;
  }
}

// Each earlier action meets both triggers. Only ignoring SIGBUS makes them differ: a sent signal
// is dropped and the child goes on, but a real fault can't be ignored and kills it.
INSTANTIATE_TEST_SUITE_P(
    Chain, SigbusOutsideTheGuard,
    testing::Values(ChainCase{"FaultToAnInfoHandler", Earlier::infoHandler, Trigger::faultOutside,
                              Outcome::earlierHandlerRan},
                    ChainCase{"FaultToAPlainHandler", Earlier::plainHandler, Trigger::faultOutside,
                              Outcome::earlierHandlerRan},
                    ChainCase{"FaultWithTheDefaultAction", Earlier::systemDefault,
                              Trigger::faultOutside, Outcome::killedBySigbus},
                    ChainCase{"FaultWhileIgnored", Earlier::ignored, Trigger::faultOutside,
                              Outcome::killedBySigbus},
                    ChainCase{"SentToAnInfoHandler", Earlier::infoHandler, Trigger::sentByItself,
                              Outcome::earlierHandlerRan},
                    ChainCase{"SentToAPlainHandler", Earlier::plainHandler, Trigger::sentByItself,
                              Outcome::earlierHandlerRan},
                    ChainCase{"SentWithTheDefaultAction", Earlier::systemDefault,
                              Trigger::sentByItself, Outcome::killedBySigbus},
                    ChainCase{"SentWhileIgnored", Earlier::ignored, Trigger::sentByItself,
                              Outcome::wentOn}),
    [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.label); });

// Once the last range goes, the handler that was there before is the process's again.
TEST(ShrinkGuard, TheEarlierHandlerComesBackWithTheLastRange) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    installEarlier(Earlier::plainHandler);
    const SharedMapping mapping;
    const int first = guardMapping(mapping.base, kBytes);
    // This range lies inside the first, yet starts elsewhere and counts as one of its own: giving
    // up the first must leave the handler installed.
    const int second = guardMapping(mapping.base + kPage, kPage);
    struct sigaction now {};
    (void)sigaction(SIGBUS, nullptr, &now);
    const bool oursWhileGuarded = now.sa_handler != &earlierPlainHandler;
    unguardMapping(first);
    (void)sigaction(SIGBUS, nullptr, &now);
    const bool oursWhileOneIsLeft = now.sa_handler != &earlierPlainHandler;
    unguardMapping(second);
    (void)sigaction(SIGBUS, nullptr, &now);
    const bool earlierAgain = now.sa_handler == &earlierPlainHandler;
    // The child reports through its exit code alone, 0 if all three looks at the action were
    // right.
    _exit(oursWhileGuarded && oursWhileOneIsLeft && earlierAgain ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

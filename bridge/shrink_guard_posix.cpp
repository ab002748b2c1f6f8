#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

#include "bridge/shrink_guard.h"

// The pattern display servers use for the shared memory of their clients: one SIGBUS handler for
// the process, a table of the ranges it answers for, and anonymous pages in place of the ones
// the object no longer has.

// The handler runs where the fault happened, which may be inside a sanitizer's own bookkeeping
// of a memory access; instrumented code there would wait for a lock its own thread holds. So the
// handler's code is left as written.
#if defined(__has_attribute)
#if __has_attribute(disable_sanitizer_instrumentation)
#define DMX_IN_SIGNAL_HANDLER __attribute__((disable_sanitizer_instrumentation))
#endif
#endif
#ifndef DMX_IN_SIGNAL_HANDLER
#define DMX_IN_SIGNAL_HANDLER
#endif

namespace {

constexpr std::size_t kRanges = 64;

struct GuardedRange {
  // begin is 0 while the entry is free; it is set last and cleared first, so the handler never
  // pairs a begin with an end that belongs to another range.
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> broken{false};
};

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "written in a signal handler");

std::array<GuardedRange, kRanges> ranges;
// Taken to change the table or the installation; never in the handler.
std::mutex tableLock;
std::size_t rangesInUse = 0;
bool installed = false;
bool pinnedHere = false;
// The action that was there before ours, and the page size, both set before the handler is
// installed and unchanged while it is.
struct sigaction earlier {};
std::uintptr_t pageSize = 4096;

// Replaces the pages from the faulting one to the end of its guarded range with anonymous memory;
// false when the address lies in no guarded range (or the pages could not be replaced).
DMX_IN_SIGNAL_HANDLER bool replaceFaultingPages(std::uintptr_t address) noexcept {
  for (GuardedRange& range : ranges) {
    const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
    if (begin == 0 || address < begin) continue;
    const std::uintptr_t end = range.end.load(std::memory_order_relaxed);
    if (address >= end) continue;
    const std::uintptr_t page = address & ~(pageSize - 1);
    // The system call itself: a library's wrapper of mmap may be intercepted by tools that are
    // not prepared to run inside a signal handler.
    const long mapped = syscall(SYS_mmap, page, end - page, PROT_READ | PROT_WRITE,
                                MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == -1) return false;
    range.broken.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

DMX_IN_SIGNAL_HANDLER bool isSystemAction(const struct sigaction& action) noexcept {
  return action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN;
}

// What would have happened without us.
DMX_IN_SIGNAL_HANDLER void passOn(int signal, siginfo_t* info, void* context) noexcept {
  if (!isSystemAction(earlier)) {
    if ((earlier.sa_flags & SA_SIGINFO) != 0) {
      earlier.sa_sigaction(signal, info, context);
    } else {
      earlier.sa_handler(signal);
    }
    return;
  }
  const bool sentByAProcess = info->si_code <= 0;
  if (sentByAProcess && earlier.sa_handler == SIG_IGN) return;
  // The system's own action takes over again: a fault comes back as soon as the instruction runs
  // again, a signal another process sent is raised anew, and both meet that action.
  (void)sigaction(signal, &earlier, nullptr);
  if (sentByAProcess) (void)raise(signal);
}

extern "C" DMX_IN_SIGNAL_HANDLER void onSharedMappingFault(int signal, siginfo_t* info,
                                                           void* context) {
  const int savedErrno = errno;
  // Only a fault carries the address of an access; a signal sent by a process does not.
  const bool fault = info->si_code > 0;
  if (!fault || !replaceFaultingPages(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
    passOn(signal, info, context);
  }
  errno = savedErrno;
}

bool isOurs(const struct sigaction& action) noexcept {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == &onSharedMappingFault;
}

// Keeps the shared object that holds code at address loaded for the rest of the process. The
// main program, which never unloads, is not found by its path and so is left as it is.
void keepLoaded(const void* code) noexcept {
  Dl_info where{};
  if (dladdr(code, &where) == 0 || where.dli_fname == nullptr) return;
  if (void* library = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
    (void)dlclose(library);  // the library stays: RTLD_NODELETE outlives the handle
  }
}

bool install() noexcept {
  if (installed) return true;
  const long page = sysconf(_SC_PAGESIZE);
  if (page > 0) pageSize = static_cast<std::uintptr_t>(page);
  if (sigaction(SIGBUS, nullptr, &earlier) != 0) return false;
  struct sigaction ours {};
  ours.sa_sigaction = &onSharedMappingFault;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  if (sigaction(SIGBUS, &ours, nullptr) != 0) return false;
  installed = true;
  // Faults we pass on go into the earlier handler's code, which must then stay where it is.
  if (!isSystemAction(earlier)) {
    keepLoaded(reinterpret_cast<const void*>(earlier.sa_handler));
  }
  return true;
}

// Removes our handler if it is still the process's; a handler installed after ours may pass
// faults on to ours, and then ours stays.
void uninstall() noexcept {
  struct sigaction now {};
  if (sigaction(SIGBUS, nullptr, &now) != 0 || !isOurs(now)) return;
  if (sigaction(SIGBUS, &earlier, nullptr) == 0) installed = false;
}

}  // namespace

int guardMapping(void* begin, std::size_t bytes) noexcept {
  const auto first = reinterpret_cast<std::uintptr_t>(begin);
  const std::lock_guard<std::mutex> lock(tableLock);
  GuardedRange* free = nullptr;
  for (std::size_t i = 0; i < kRanges; ++i) {
    const std::uintptr_t held = ranges[i].begin.load(std::memory_order_relaxed);
    if (held == first && ranges[i].end.load(std::memory_order_relaxed) == first + bytes) {
      ranges[i].broken.store(false, std::memory_order_relaxed);
      return static_cast<int>(i);
    }
    if (held == 0 && free == nullptr) free = &ranges[i];
  }
  if (free == nullptr || !install()) return -1;
  free->end.store(first + bytes, std::memory_order_relaxed);
  free->broken.store(false, std::memory_order_relaxed);
  free->begin.store(first, std::memory_order_release);
  ++rangesInUse;
  return static_cast<int>(free - ranges.data());
}

bool mappingBroken(int token) noexcept {
  if (token < 0 || static_cast<std::size_t>(token) >= kRanges) return false;
  return ranges[static_cast<std::size_t>(token)].broken.load(std::memory_order_acquire);
}

void unguardMapping(int token) noexcept {
  if (token < 0 || static_cast<std::size_t>(token) >= kRanges) return;
  const std::lock_guard<std::mutex> lock(tableLock);
  GuardedRange& range = ranges[static_cast<std::size_t>(token)];
  if (range.begin.load(std::memory_order_relaxed) == 0) return;
  range.begin.store(0, std::memory_order_release);
  range.end.store(0, std::memory_order_relaxed);
  if (--rangesInUse == 0) uninstall();
}

void keepGuardChained() noexcept {
  const std::lock_guard<std::mutex> lock(tableLock);
  if (!installed || pinnedHere) return;
  struct sigaction now {};
  if (sigaction(SIGBUS, nullptr, &now) != 0 || isOurs(now)) return;
  keepLoaded(reinterpret_cast<const void*>(&onSharedMappingFault));
  pinnedHere = true;
}

// The Windows layer, and an instance on what it hands out, when another program made the block
// first in an odd state: too small, closed to us, too large for a 32-bit host to map, or no block
// at all. Each case uses a name of its own. In every case the instance answers every text, writes
// nothing beyond the block, and nothing crashes.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/dmx_frame.h"
#include "bridge/shared_frame.h"
#include "tests/bridge/windows/kernel_handle.h"
#include "tests/bridge/windows/process_resources.h"
#include "tests/support/every_channel_session.h"

namespace {

constexpr unsigned char kOtherProgramsByte = 0x5A;

// A name of the Windows object namespace that no other test uses.
std::string scratchName() {
  static std::atomic<unsigned> serial{0};
  return "dmx512map_ruk_test_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(serial++);
}

// A section another program made, filled with kOtherProgramsByte, and that program's own view
// of it, which shows what the plug-in wrote.
class OtherProgramsBlock {
 public:
  // security: null for the default, else the descriptor the section is made with.
  OtherProgramsBlock(const std::string& name, DWORD bytes, DWORD protection,
                     SECURITY_ATTRIBUTES* security = nullptr)
      : mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, security, protection | SEC_COMMIT, 0,
                                   bytes, name.c_str())) {
    if (mapping.get() == nullptr) return;
    const DWORD access = protection == PAGE_READWRITE ? FILE_MAP_WRITE : FILE_MAP_READ;
    view = static_cast<unsigned char*>(MapViewOfFile(mapping.get(), access, 0, 0, 0));
    if (view == nullptr) return;
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(view, &region, sizeof region) == sizeof region) viewBytes = region.RegionSize;
    if (protection == PAGE_READWRITE) std::memset(view, kOtherProgramsByte, viewBytes);
  }
  ~OtherProgramsBlock() {
    if (view != nullptr) UnmapViewOfFile(view);
  }
  OtherProgramsBlock(const OtherProgramsBlock&) = delete;
  OtherProgramsBlock& operator=(const OtherProgramsBlock&) = delete;

  [[nodiscard]] bool made() const { return view != nullptr && viewBytes > 0; }
  // The bytes the program's view covers: the section's size in whole pages.
  [[nodiscard]] std::size_t bytes() const { return viewBytes; }
  [[nodiscard]] unsigned char byte(std::size_t offset) const { return view[offset]; }

 private:
  Handle mapping;
  unsigned char* view = nullptr;
  std::size_t viewBytes = 0;
};

struct SizeCase {
  const char* label;
  DWORD bytes;

  friend void PrintTo(const SizeCase& row, std::ostream* out) { *out << row.label; }
};

class UsableBlockWin32 : public testing::TestWithParam<SizeCase> {};

enum class Obstacle { mutexOfTheName, blockClosedToEveryone, largerThanTheAddressSpace };

struct UnusableCase {
  const char* label;
  Obstacle obstacle;

  friend void PrintTo(const UnusableCase& row, std::ostream* out) { *out << row.label; }
};

class UnusableBlockWin32 : public testing::TestWithParam<UnusableCase> {};

}  // namespace

TEST_P(UsableBlockWin32, AnInstanceOnItAnswersEveryTextAndPublishesOnlyWithinIt) {
  const std::string name = scratchName();
  const OtherProgramsBlock other(name, GetParam().bytes, PAGE_READWRITE);
  ASSERT_TRUE(other.made()) << GetLastError();

  const SharedFrameView view = openSharedFrame(name.c_str());
  ASSERT_NE(view.words, nullptr);
  EXPECT_EQ(view.wordCount, std::min(other.bytes() / 4, kFrameWords));
  const std::vector<std::uint32_t> frame = driveEveryChannel(view);

  std::vector<unsigned char> published(frame.size() * 4);
  std::memcpy(published.data(), frame.data(), published.size());
  const std::size_t written = view.wordCount * 4;
  for (std::size_t i = 0; i < other.bytes(); ++i) {
    ASSERT_EQ(other.byte(i), i < written ? published[i] : kOtherProgramsByte) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, UsableBlockWin32,
                         testing::Values(SizeCase{"SmallerThanTheChannels", 100},
                                         SizeCase{"HeadAndChannelsOnly", 2052},
                                         SizeCase{"WholeFrame", static_cast<DWORD>(kFrameBytes)},
                                         SizeCase{"LargerThanAFrame", 20000}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_P(UnusableBlockWin32, GivesAnEmptyViewAndAnInstanceThatStillAnswersEveryText) {
  const std::string name = scratchName();
  // An empty access list: nobody, the maker included, may open or map the section.
  SECURITY_DESCRIPTOR descriptor{};
  ACL emptyList{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(InitializeAcl(&emptyList, sizeof emptyList, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyList, FALSE));
  SECURITY_ATTRIBUTES closed{sizeof closed, &descriptor, FALSE};

  std::optional<Handle> kernelObject;
  std::optional<OtherProgramsBlock> other;
  switch (GetParam().obstacle) {
    case Obstacle::mutexOfTheName:
      kernelObject.emplace(CreateMutexA(nullptr, FALSE, name.c_str()));
      ASSERT_NE(kernelObject->get(), nullptr);
      break;
    case Obstacle::blockClosedToEveryone:
      other.emplace(name, static_cast<DWORD>(kFrameBytes), PAGE_READWRITE, &closed);
      ASSERT_TRUE(other->made()) << GetLastError();
      break;
    case Obstacle::largerThanTheAddressSpace:
      // Three gigabytes, reserved only: a 32-bit process has no room for a view of it all. A
      // 64-bit one has room for any block a program may make.
      if (sizeof(void*) == 8) GTEST_SKIP() << "a 64-bit address space takes a view of any block";
      kernelObject.emplace(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr,
                                              PAGE_READWRITE | SEC_RESERVE, 0, 0xC0000000U,
                                              name.c_str()));
      ASSERT_NE(kernelObject->get(), nullptr) << GetLastError();
      break;
  }
  const std::size_t handles = handleCount();

  const SharedFrameView view = openSharedFrame(name.c_str());

  EXPECT_EQ(view.words, nullptr);
  EXPECT_EQ(view.wordCount, 0U);
  EXPECT_EQ(handleCount(), handles) << "a handle of the refused block was kept";
  driveEveryChannel(view);
  if (other) {
    for (std::size_t i = 0; i < other->bytes(); ++i) {
      ASSERT_EQ(other->byte(i), kOtherProgramsByte) << "byte " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, UnusableBlockWin32,
    testing::Values(UnusableCase{"NameTakenByAMutex", Obstacle::mutexOfTheName},
                    UnusableCase{"BlockClosedToEveryone", Obstacle::blockClosedToEveryone},
                    UnusableCase{"LargerThanTheAddressSpace", Obstacle::largerThanTheAddressSpace}),
    [](const testing::TestParamInfo<UnusableCase>& info) { return std::string(info.param.label); });

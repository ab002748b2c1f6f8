// What can happen to the block on Windows while a host thread publishes at full speed: a host
// that closes handles it does not own closes the plug-in's, so the name goes; another kind of
// object holds the name at first and lets it go; another program made the block first, smaller
// than a frame or with its pages only reserved. The host must live, and a reader that opens the
// block by name must see what the host publishes later. The instances follow a block of the
// test's own name by a clock the test sets, so "a second later" takes no time.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <ostream>
#include <string>

#include "bridge/block_follower.h"
#include "bridge/dmx_bridge.h"
#include "tests/bridge/windows/kernel_handle.h"
#include "tests/support/fixture_host.h"
#include "tests/support/publishing_host.h"
#include "tests/support/scratch_name.h"
#include "tests/support/set_clock.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kReaderDeadline{5000};
constexpr float kBefore = 0.25F;
constexpr float kAfter = 0.75F;

// The platform layer as it is, with the last view it opened kept for the test to see.
std::atomic<std::uintptr_t> lastHandle{0};
SharedFrameView openAndKeep(const char* name, void* at) noexcept {
  const SharedFrameView view = openSharedFrame(name, at);
  if (view.words != nullptr) lastHandle = static_cast<std::uintptr_t>(view.object[0]);
  return view;
}
constexpr BlockOperations kWatchedOperations{&openAndKeep, &lookAtSharedFrame, &retireSharedFrame,
                                             &releaseSharedFrame};

enum class Situation {
  hostClosesThePluginsHandle,
  nameHeldByAMutexThenReleased,
  smallerBlockMadeFirst,
  reservedBlockMadeFirst,
};

struct WindowsCase {
  const char* label;
  Situation situation;
  friend void PrintTo(const WindowsCase& row, std::ostream* out) { *out << row.label; }
};

class BlockOnWindows : public testing::TestWithParam<WindowsCase> {
 protected:
  void SetUp() override {
    setClockNow = 0;
    lastHandle = 0;
  }

  // What another program made under the name before the first instance.
  void prepare(Situation situation) {
    const char* const bare = name.c_str();
    switch (situation) {
      case Situation::hostClosesThePluginsHandle: break;
      case Situation::nameHeldByAMutexThenReleased:
        other.emplace(CreateMutexA(nullptr, FALSE, bare));
        break;
      case Situation::smallerBlockMadeFirst:
        other.emplace(
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, bare));
        break;
      case Situation::reservedBlockMadeFirst:
        other.emplace(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr,
                                         PAGE_READWRITE | SEC_RESERVE, 0,
                                         static_cast<DWORD>(kFrameBytes), bare));
        break;
    }
    if (other) {
      ASSERT_NE(other->get(), nullptr) << GetLastError();
    }
  }

  const std::string name = scratchName("dmx512map_ruk_changes");
  std::optional<Handle> other;
  BlockFollower follower{name.c_str(), kWatchedOperations, &setClock};
};

// Whether the pages of the view that holds address are committed, up to a frame.
bool committedAsFarAsAFrame(const void* address) {
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(address, &region, sizeof region) == 0) return false;
  return region.State == MEM_COMMIT && region.RegionSize >= 4096;
}

}  // namespace

TEST_P(BlockOnWindows, TheHostLivesAndANewReaderSeesWhatItPublishesLater) {
  const Situation situation = GetParam().situation;
  ASSERT_NO_FATAL_FAILURE(prepare(situation));
  FixtureHost host;
  PublishingHost publisher(Plugin::on(follower));
  publisher.mark(kBefore);
  if (situation == Situation::nameHeldByAMutexThenReleased) {
    ASSERT_TRUE(publisher.goesOn());
    EXPECT_EQ(follower.view().words, nullptr);
    other->close();
  } else {
    ASSERT_TRUE(aNewReaderSees(name.c_str(), kBefore * 255.0F, kReaderDeadline));
  }
  if (situation == Situation::reservedBlockMadeFirst) {
    EXPECT_TRUE(committedAsFarAsAFrame(follower.view().words));
  }
  if (situation == Situation::hostClosesThePluginsHandle) {
    ASSERT_NE(lastHandle.load(), 0U);
    ASSERT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(lastHandle.load())));
    const Handle lost(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
    ASSERT_EQ(lost.get(), nullptr) << "the name outlived the last handle";
  }

  publisher.mark(kAfter);
  ASSERT_TRUE(publisher.goesOn());
  setClockNow += BlockFollower::kLookPeriodMs;
  ASSERT_TRUE(publisher.goesOn());

  EXPECT_TRUE(aNewReaderSees(name.c_str(), kAfter * 255.0F, kReaderDeadline));
  EXPECT_EQ(publisher.stop(), 1);
  EXPECT_EQ(publisher.wrongTexts(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Situations, BlockOnWindows,
    testing::Values(
        WindowsCase{"HostClosesThePluginsHandle", Situation::hostClosesThePluginsHandle},
        WindowsCase{"NameHeldByAMutexThenReleased", Situation::nameHeldByAMutexThenReleased},
        WindowsCase{"SmallerBlockMadeFirst", Situation::smallerBlockMadeFirst},
        WindowsCase{"ReservedBlockMadeFirst", Situation::reservedBlockMadeFirst}),
    [](const testing::TestParamInfo<WindowsCase>& info) { return std::string(info.param.label); });

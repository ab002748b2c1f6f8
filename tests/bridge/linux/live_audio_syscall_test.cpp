// The live plug-in's audio path may not call the system: a call can block the audio thread for
// an unbounded time (a lock that sleeps, a look at the block's file, a page mapped anew). A child
// process runs whole audio blocks under the system's strict call filter, which allows nothing
// but read, write and exit and kills the process at any other call.

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <csignal>
#include <thread>

#include "bridge/channel_texts.h"
#include "bridge/live_plugin_main.h"
#include "bridge/universe_blocks.h"
#include "tests/support/fixture_host.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

// Enough for the automation to reach every channel once.
constexpr int kBlocks = 512;
constexpr auto kChildLimit = std::chrono::seconds(30);

// ThreadSanitizer runs a thread of its own in every process, also in a forked child, which the
// exit the filter allows (it ends one thread) would leave running.
#if defined(__SANITIZE_THREAD__)
#define DMX_CHILD_HAS_RUNTIME_THREAD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DMX_CHILD_HAS_RUNTIME_THREAD 1
#endif
#endif

constexpr VstInt32 kUniverseParameter = 512;
// The second instance moves between universes 2 and 3 every so many blocks, ending on 3.
constexpr int kBlocksOnAUniverse = 64;

float valueOfUniverse(unsigned universe) { return static_cast<float>(universe - 1) / 63.0F; }

// Audio blocks with automation between them: the owner's on universe 1 and a second live
// instance's, which moves from universe to universe, both callbacks.
void playBlocks(const Plugin& owner, const Plugin& other, int blocks) {
  std::array<std::array<float, 64>, 4> samples{};
  std::array<float*, 2> inputs = {samples[0].data(), samples[1].data()};
  std::array<float*, 2> outputs = {samples[2].data(), samples[3].data()};
  for (int block = 0; block < blocks; ++block) {
    if (block % kBlocksOnAUniverse == 0) {
      const bool third = block / kBlocksOnAUniverse % 2 != 0;
      other.setParameter(kUniverseParameter, valueOfUniverse(third ? 3 : 2));
    }
    owner.setParameter(block % 512, 0.5F);
    other.setParameter(block % 512, 0.25F);
    owner.process(inputs.data(), outputs.data(), 64);
    owner.processReplacing(inputs.data(), outputs.data(), 64);
    other.process(inputs.data(), outputs.data(), 64);
    other.processReplacing(inputs.data(), outputs.data(), 64);
  }
}

TEST(LiveAudioPath, MakesNoSystemCall) {
#ifdef DMX_CHILD_HAS_RUNTIME_THREAD
  GTEST_SKIP() << "ThreadSanitizer's own thread would outlive the filtered child";
#endif
  FixtureHost host;
  const Plugin owner = Plugin::create(&livePluginMain);
  const Plugin other = Plugin::create(&livePluginMain);
  ASSERT_TRUE(owner && other);
  // Once before the filter: what the first call of anything costs (binding a symbol, a page of
  // the block touched for the first time) is the host's start-up, not its audio path. The
  // blocks of universes 2 and 3 are mapped by display requests here, as the watcher's thread
  // would map them; the child has no such thread.
  for (const unsigned universe : {2U, 3U}) {
    other.setParameter(kUniverseParameter, valueOfUniverse(universe));
    other.paramDisplay(0);
  }
  playBlocks(owner, other, 1);
  for (VstInt32 channel = 0; channel < 512; ++channel) {
    owner.setParameter(channel, 0.0F);
    other.setParameter(channel, 0.0F);
  }

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) syscall(SYS_exit, 2);
    playBlocks(owner, other, kBlocks);
    syscall(SYS_exit, 0);
  }
  int status = 0;
  pid_t ended = 0;
  for (const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
       ended == 0 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended = waitpid(child, &status, WNOHANG);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the child did not end within " << kChildLimit.count() << " s";
  }
  ASSERT_EQ(ended, child);

  ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the audio path made a system call";
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the system refused the call filter";
  // The child's owner published every channel into universe 1's block, which the two processes
  // share, and the other one into the block of the universe it ended on.
  static_assert(kBlocks / kBlocksOnAUniverse % 2 == 0, "the other instance ends on universe 3");
  const FrameReader reader;
  const FrameReader third(universeBlockName(3));
  for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
    ASSERT_EQ(reader.channel(channel), 0.5F * kLevelScale) << "channel index " << channel;
    ASSERT_EQ(third.channel(channel), 0.25F * kLevelScale) << "channel index " << channel;
  }
}

}  // namespace

// Cases that need the block's own name free: the block is moved aside for the test and put back
// after it.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/dmx_frame.h"
#include "host/opcodes.h"
#include "tests/bridge/linux/other_program.h"
#include "tests/support/dmxframe_run.h"
#include "tests/support/fixture_host.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

class BlockAside : public testing::Test {
 protected:
  const BlockSetAside aside{kFrameMappingName};
};

// Makes a block of the given size under the name, as a program other than the plug-in would.
void makeBlock(std::size_t bytes, std::size_t channel, float entry) {
  // O_EXCL makes this fail if the name is still taken, so the test cannot run on a leftover block.
  const int fd = shm_open("/dmx512map_ruk", O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  // Growing the new object fills it with zeros, which is why channels not written here read as 0.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
  const auto word = std::bit_cast<std::uint32_t>(entry);
  // The channel index counts from zero and the head word is skipped: index 248 lands at byte 996,
  // the last four bytes of a 1000-byte block.
  ASSERT_EQ(pwrite(fd, &word, 4, static_cast<off_t>(4 + 4 * channel)), 4);
  close(fd);
}

int exitCodeOf(const ProgramRun& run) {
  // The status is in wait format, so the exit code must be extracted. A program ended by a signal
  // has none and gives -1, which matches no expected code.
  return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

}  // namespace

TEST_F(BlockAside, AHostThatAnswersNoVersionGetsNoInstanceAndNoBlock) {
  FixtureHost host;
  host.answer(audioMasterVersion, 0);

  EXPECT_FALSE(Plugin::create());
  EXPECT_EQ(FrameReader().status(), BlockStatus::missing);
}

TEST_F(BlockAside, DmxframeSaysInOneLineThatTheBlockIsMissing) {
  const ProgramRun run = runDmxframe("");

  EXPECT_EQ(exitCodeOf(run), 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "dmxframe: no shared block \"dmx512map_ruk\" (universe 1): no running plug-in instance "
            "holds it\n");
}

TEST_F(BlockAside, DmxframeReadsASmallBlockOnlyAsFarAsItGoes) {
  // 1000 bytes are 250 words, the head and 249 channels, so the requested range 247-512 stops at
  // channel 249.
  ASSERT_NO_FATAL_FAILURE(makeBlock(1000, 248, 255.0F));

  const ProgramRun run = runDmxframe("--json --channels 247-512");

  ASSERT_EQ(exitCodeOf(run), 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"name\":\"dmx512map_ruk\",\"universe\":1,\"bytes\":1000,\"channels\":["
            "{\"channel\":247,\"raw\":0,\"dmx\":0},{\"channel\":248,\"raw\":0,\"dmx\":0},"
            "{\"channel\":249,\"raw\":255,\"dmx\":255}]}\n");
  // The shortened range is reported on the error stream, leaving the JSON output whole.
  EXPECT_NE(run.err.find("it holds channels 1-249 only"), std::string::npos) << run.err;
}

// dmxframe run as a user runs it, on the blocks of two universes made here as plug-in instances
// would make them: it reads the universe asked for, shows the slots of --wide as dmxout sends
// them, and names a universe whose block is missing.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <string>

#include "bridge/dmx_frame.h"
#include "bridge/universe_blocks.h"
#include "tests/bridge/linux/other_program.h"
#include "tests/support/dmxframe_run.h"

namespace {

// Makes universe's block with the given entries (channel -> entry), every other channel at 0.
void makeBlock(unsigned universe, const std::map<std::size_t, float>& entries) {
  const std::string path = std::string("/") + universeBlockName(universe);
  const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kFrameBytes)), 0);
  for (const auto& [channel, entry] : entries) {
    const auto word = std::bit_cast<std::uint32_t>(entry);
    ASSERT_EQ(pwrite(fd, &word, 4, static_cast<off_t>(4 * channel)), 4);
  }
  close(fd);
}

struct UniverseCase {
  const char* label;
  const char* arguments;
  int exitCode;
  const char* out;
  const char* err;
  friend void PrintTo(const UniverseCase& row, std::ostream* out) { *out << row.label; }
};

// Universe 1 holds 255, 229, 100 and 10 in channels 1-4, universe 2 holds 51 in channel 1, and
// universe 3 has no block.
class DmxframeUniverses : public testing::TestWithParam<UniverseCase> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(makeBlock(1, {{1, 255.0F}, {2, 229.0F}, {3, 100.0F}, {4, 10.0F}}));
    ASSERT_NO_FATAL_FAILURE(makeBlock(2, {{1, 51.0F}}));
  }

  const BlockSetAside first{universeBlockName(1)};
  const BlockSetAside second{universeBlockName(2)};
  const BlockSetAside third{universeBlockName(3)};
};

}  // namespace

TEST_P(DmxframeUniverses, ReadTheUniverseAskedFor) {
  const UniverseCase& row = GetParam();
  const ProgramRun run = runDmxframe(row.arguments);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.status), row.exitCode) << run.err;
  EXPECT_EQ(run.out, row.out);
  EXPECT_EQ(run.err, row.err);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DmxframeUniverses,
    testing::Values(
        UniverseCase{"TheFirstByDefault", "--json --channels 1", 0,
                     "{\"name\":\"dmx512map_ruk\",\"universe\":1,\"bytes\":16416,\"channels\":["
                     "{\"channel\":1,\"raw\":255,\"dmx\":255}]}\n",
                     ""},
        UniverseCase{"AnotherOnesJson", "--universe 2 --json --channels 1", 0,
                     "{\"name\":\"dmx512map_ruk_2\",\"universe\":2,\"bytes\":16416,\"channels\":["
                     "{\"channel\":1,\"raw\":51,\"dmx\":51}]}\n",
                     ""},
        UniverseCase{"AnotherOnesGrid", "--universe 2 --channels 1-2", 0,
                     "dmx512map_ruk_2 (universe 2), 16416 bytes\n"
                     "  ch  +0  +1  +2  +3  +4  +5  +6  +7  +8  +9 +10 +11 +12 +13 +14 +15\n"
                     "   1  51   0\n",
                     ""},
        // Channel 2 carries the fine byte of channel 1 (255 x 257 = 0xFFFF), not its own 229;
        // channel 4 that of channel 3 (100 x 257 = 0x6464).
        UniverseCase{"WideSlotsInTheGrid", "--wide 1,3 --channels 1-4", 0,
                     "dmx512map_ruk (universe 1), 16416 bytes\n"
                     "16-bit channels as dmxout --wide sends them, coarse+fine: 1+2, 3+4\n"
                     "  ch  +0  +1  +2  +3  +4  +5  +6  +7  +8  +9 +10 +11 +12 +13 +14 +15\n"
                     "   1 255 255 100 100\n",
                     ""},
        // The pair's first channel lies outside the range and still makes the fine slot.
        UniverseCase{"WideSlotsInJson", "--wide 1 --json --channels 2", 0,
                     "{\"name\":\"dmx512map_ruk\",\"universe\":1,\"bytes\":16416,\"wide\":[1],"
                     "\"channels\":[{\"channel\":2,\"raw\":229,\"dmx\":255}]}\n",
                     ""},
        UniverseCase{"AMissingOne", "--universe 3", 1, "",
                     "dmxframe: no shared block \"dmx512map_ruk_3\" (universe 3): no running "
                     "plug-in instance holds it; a dmx_bridge_live instance whose Universe is 3 "
                     "makes it\n"}),
    [](const testing::TestParamInfo<UniverseCase>& info) { return std::string(info.param.label); });

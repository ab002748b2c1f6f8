// Anything but shared memory under the block's name, put there as another user may: the reader
// opens it without waiting (a FIFO holds an ordinary open until a writer comes), refuses it, and
// says what it is and whose; a reader that follows the name says so once and reads on.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bridge/dmx_frame.h"
#include "tests/bridge/linux/other_program.h"
#include "tests/support/child_process.h"
#include "tests/support/foreign_object.h"
#include "tests/support/scratch_name.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

struct ForeignCase {
  const char* label;
  ForeignKind kind;
  const char* text;
  friend void PrintTo(const ForeignCase& row, std::ostream* out) { *out << row.label; }
};

class ReaderMeetsAForeignObject : public testing::TestWithParam<ForeignCase> {
 protected:
  const std::string name = scratchName("dmx512map_ruk_foreign");
  const std::string path = "/dev/shm/" + name;
};

}  // namespace

TEST_P(ReaderMeetsAForeignObject, RefusesItAtOnceAndSaysWhatItIsAndWhose) {
  const ForeignObjectAt object(name, GetParam().kind);
  ASSERT_EQ(object.problem, "");

  const auto found = withoutHanging(path, [&] {
    const FrameReader reader(name.c_str());
    return std::pair{reader.status(), describeForeignObject(reader.foreignObject())};
  });

  ASSERT_TRUE(found.has_value()) << "the reader waited in its open";
  EXPECT_EQ(found->first, BlockStatus::foreign);
  EXPECT_EQ(found->second, std::string(GetParam().text) + " of " + ForeignObjectAt::ownerText());
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ReaderMeetsAForeignObject,
    testing::Values(ForeignCase{"Fifo", ForeignKind::fifo, "a FIFO (named pipe)"},
                    ForeignCase{"Directory", ForeignKind::directory, "a directory"},
                    ForeignCase{"SymbolicLink", ForeignKind::symbolicLink, "a symbolic link"},
                    ForeignCase{"Socket", ForeignKind::socket, "a socket"}),
    [](const testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.label); });

TEST_F(ReaderMeetsAForeignObject, SaysOnceWhenOneTakesTheBlocksNameAndReadsTheOldBlock) {
  const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  const float entry = 10.0F;
  EXPECT_EQ(ftruncate(fd, kFrameBytes), 0);
  EXPECT_EQ(pwrite(fd, &entry, sizeof entry, 4), static_cast<ssize_t>(sizeof entry));
  close(fd);
  FrameReader reader(name.c_str());
  ASSERT_EQ(reader.status(), BlockStatus::open);
  ASSERT_EQ(shm_unlink(("/" + name).c_str()), 0);
  const ForeignObjectAt fifo(name, ForeignKind::fifo);
  ASSERT_EQ(fifo.problem, "");

  const auto change = withoutHanging(path, [&] { return reader.followName(); });

  ASSERT_TRUE(change.has_value()) << "the reader waited in its open";
  EXPECT_EQ(describeBlockChange(*change, name),
            "the shared block \"" + name + "\" was replaced by a FIFO (named pipe) of " +
                ForeignObjectAt::ownerText() + ", not shared memory; reading the old one");
  EXPECT_EQ(reader.followName().kind, BlockChange::Kind::none) << "said once";
  EXPECT_EQ(reader.channel(0), entry);
}

// dmxframe itself, with a FIFO of another user under the name of the plug-in's block, before any
// instance makes it: it ends at once with one line, shown once or watching.
TEST(DmxframeMeetsAForeignObject, EndsAtOnceWithOneLineThatSaysWhatCarriesTheName) {
  const BlockSetAside aside(kFrameMappingName);
  const ForeignObjectAt fifo(kFrameMappingName, ForeignKind::fifo);
  ASSERT_EQ(fifo.problem, "");
  const std::string line =
      "dmxframe: the shared block \"dmx512map_ruk\" (universe 1) is a FIFO (named pipe) of " +
      ForeignObjectAt::ownerText() + ", not shared memory: it cannot be read\n";
  const std::string output = testing::TempDir() + "dmxframe_foreign_" + std::to_string(getpid());
  for (const bool watch : {false, true}) {
    SCOPED_TRACE(watch ? "--watch" : "once");
    std::vector<std::string> args{DMXFRAME_PROGRAM, "--channels", "1"};
    if (watch) args.emplace_back("--watch");
    const ToolRun run = runProgram({args, {}, {}}, output, std::chrono::seconds(10));

    EXPECT_EQ(run.exitCode, 1) << "nothing: it waited in its open";
    EXPECT_EQ(run.output, line);
  }
  (void)std::remove(output.c_str());
}

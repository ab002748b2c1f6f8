// Cases that need the block's name free. A Windows named mapping lives only while some process
// holds a handle to it, and each test runs in a process of its own that takes turns with every
// other user of the block, so at the start of each test here no block exists.

#include <gtest/gtest.h>

#include <string>

#include "host/opcodes.h"
#include "tests/support/dmxframe_run.h"
#include "tests/support/fixture_host.h"
#include "tools/dmxframe/frame_reader.h"

TEST(FrameAbsent, AHostThatAnswersNoVersionGetsNoInstanceAndNoBlock) {
  ASSERT_EQ(FrameReader().status(), BlockStatus::missing);
  FixtureHost host;
  host.answer(audioMasterVersion, 0);

  EXPECT_FALSE(Plugin::create());
  EXPECT_EQ(FrameReader().status(), BlockStatus::missing);
}

// std::system answers the program's exit code on Windows.
TEST(FrameAbsent, DmxframeSaysInOneLineThatTheBlockIsMissing) {
  const ProgramRun run = runDmxframe("");

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "dmxframe: no shared block \"dmx512map_ruk\" (universe 1): no running plug-in instance "
            "holds it\n");
}

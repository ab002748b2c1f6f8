// Publication into the shared block as a reader on the other side sees it: through the frame
// reader's own read-only mapping of the block, or through the dmxframe program in a process of
// its own.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <ostream>
#include <vector>

#include "bridge/dmx_bridge.h"
#include "bridge/process_frame.h"
#include "tests/support/dmxframe_run.h"
#include "tests/support/fixture_host.h"
#include "tools/dmxframe/frame_reader.h"

namespace {

// The block holds entries at the given channel indices and zero in every other word: the image
// of an instance that displayed just those channels.
void expectBlockHolds(const FrameReader& reader, const std::map<std::size_t, float>& entries) {
  ASSERT_EQ(reader.status(), BlockStatus::open);
  ASSERT_EQ(reader.wordCount(), kFrameWords);
  std::vector<std::uint32_t> want(kFrameWords, 0);
  for (const auto& [index, entry] : entries) want[1 + index] = std::bit_cast<std::uint32_t>(entry);
  for (std::size_t i = 0; i < kFrameWords; ++i) ASSERT_EQ(reader.word(i), want[i]) << "word " << i;
}

}  // namespace

TEST(FrameBlock, AnInstanceLeavesTheBlockForAReaderToOpen) {
  FixtureHost host;
  Plugin plugin = Plugin::create();
  ASSERT_TRUE(plugin);
  const FrameReader reader;
  ASSERT_EQ(reader.status(), BlockStatus::open);
  EXPECT_GE(reader.blockBytes(), kFrameBytes);
}

// A reader process sees what the process's view of the block receives, each entry as the float
// it was and as the DMX value dmxframe makes of it.
TEST(FrameBlock, DmxframeInAnotherProcessReadsThePublishedImage) {
  FixtureHost host;
  Plugin plugin = Plugin::create();
  FrameImage image;
  image.setChannel(0, 127.5F);
  image.setChannel(1, 255.0F);
  image.setChannel(2, -3.0F);
  image.setChannel(3, std::numeric_limits<float>::quiet_NaN());
  image.publishTo(processFrameView());

  const ProgramRun run = runDmxframe("--json --channels 1-5");

  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"name\":\"dmx512map_ruk\",\"universe\":1,\"bytes\":16416,\"channels\":["
            "{\"channel\":1,\"raw\":127.5,\"dmx\":127},{\"channel\":2,\"raw\":255,\"dmx\":255},"
            "{\"channel\":3,\"raw\":-3,\"dmx\":0},{\"channel\":4,\"raw\":null,\"dmx\":0},"
            "{\"channel\":5,\"raw\":0,\"dmx\":0}]}\n");
}

// Every test here starts from a block that holds an all-zero image, published by a display
// request of a fresh instance.
class Publication : public testing::Test {
 protected:
  void SetUp() override {
    Plugin probe = Plugin::create();
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe.paramDisplay(0), "      0");
  }

  FixtureHost host;
};

struct EntryCase {
  const char* label;
  VstInt32 index;
  float level;
  std::size_t byteOffset;
  float entry;

  friend void PrintTo(const EntryCase& row, std::ostream* out) { *out << row.label; }
};

class PublishedEntry : public Publication, public testing::WithParamInterface<EntryCase> {};

TEST_P(PublishedEntry, LandsAtItsOffsetInTheWholeImage) {
  const EntryCase& entry = GetParam();
  Plugin plugin = Plugin::create();
  plugin.setParameter(entry.index, entry.level);
  plugin.paramDisplay(entry.index);

  const FrameReader reader;
  ASSERT_EQ(reader.word(entry.byteOffset / 4), std::bit_cast<std::uint32_t>(entry.entry));
  expectBlockHolds(reader, {{static_cast<std::size_t>(entry.index), entry.entry}});
}

INSTANTIATE_TEST_SUITE_P(Entries, PublishedEntry,
                         testing::Values(EntryCase{"FirstChannelHalf", 0, 0.5F, 4, 127.5F},
                                         EntryCase{"LastChannelFull", 511, 1.0F, 2048, 255.0F},
                                         EntryCase{"FourthChannelOff", 3, 0.0F, 16, 0.0F}),
                         [](const testing::TestParamInfo<EntryCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(Publication, TheBlockShowsTheWholeImageOfWhicheverInstancePublishedLast) {
  Plugin a = Plugin::create();
  Plugin b = Plugin::create();
  const FrameReader reader;

  b.setParameter(0, 0.0F);
  b.paramDisplay(0);
  a.setParameter(0, 1.0F);
  a.paramDisplay(0);
  EXPECT_EQ(reader.channel(0), 255.0F);

  b.setParameter(1, 0.5F);
  b.paramDisplay(1);
  expectBlockHolds(reader, {{0, 0.0F}, {1, 127.5F}});
}

TEST_F(Publication, TheLastFrameOutlivesItsInstanceAndALaterInstanceWritesTheSameBlock) {
  Plugin first = Plugin::create();
  first.setParameter(5, 0.25F);
  first.paramDisplay(5);
  ASSERT_EQ(first.close(), 1);

  const FrameReader reader;
  expectBlockHolds(reader, {{5, 63.75F}});

  Plugin later = Plugin::create();
  later.setParameter(6, 0.75F);
  later.paramDisplay(6);
  expectBlockHolds(reader, {{6, 191.25F}});
}

TEST_F(Publication, DmxframeInAnotherProcessSeesADisplayedLevel) {
  Plugin plugin = Plugin::create();
  plugin.setParameter(1, 0.5F);
  plugin.paramDisplay(1);

  const ProgramRun run = runDmxframe("--json --channels 2");

  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("{\"channel\":2,\"raw\":127.5,\"dmx\":127}"), std::string::npos)
      << run.out;
}

// A block that cannot be had: the instance still answers with its texts and writes nothing.
TEST_F(Publication, WithoutABlockDisplayTextsStillComeAndNothingIsWritten) {
  BlockFollower noBlock{SharedFrameView{}};
  Plugin plugin = Plugin::on(noBlock);
  ASSERT_TRUE(plugin);
  plugin.setParameter(0, 0.5F);

  EXPECT_EQ(plugin.paramDisplay(0), "    127");
  expectBlockHolds(FrameReader(), {});
}

// A block smaller than a frame gets the whole words that fit it and nothing past its end.
TEST_F(Publication, ASmallBlockGetsTheWordsThatFitIt) {
  constexpr std::uint32_t kUntouched = 0xA5A5A5A5U;
  std::vector<std::uint32_t> memory(8, kUntouched);
  BlockFollower smallBlock{SharedFrameView{memory.data(), 3}};
  Plugin plugin = Plugin::on(smallBlock);
  plugin.setParameter(1, 1.0F);
  plugin.paramDisplay(1);
  plugin.setParameter(511, 1.0F);
  plugin.paramDisplay(511);

  EXPECT_EQ(memory[0], 0U);
  EXPECT_EQ(memory[1], 0U);
  EXPECT_EQ(memory[2], std::bit_cast<std::uint32_t>(255.0F));
  for (std::size_t i = 3; i < memory.size(); ++i) EXPECT_EQ(memory[i], kUntouched) << i;
}

/*
 * Walks one instance through all its channels and works out alongside what its last frame should
 * hold. The returned words are computed here from the levels sent, never read back from the block,
 * so a caller can hold them against whatever the block contains. Without an instance the test
 * fails and an all-zero frame comes back.
 */
#include "tests/support/every_channel_session.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "bridge/channel_texts.h"
#include "bridge/dmx_frame.h"
#include "tests/support/expected_display.h"
#include "tests/support/fixture_host.h"

namespace {

// A level of its own for every channel, exact in float32 and so is its product with 255.
float levelOf(std::size_t channel) { return static_cast<float>(channel + 1) / 1024.0F; }

}  // namespace

std::vector<std::uint32_t> driveEveryChannel(const SharedFrameView& view) {
  std::vector<std::uint32_t> frame(kFrameWords, 0);
  BlockFollower block(view);
  // Declared after block and so destroyed before it, on the early return too.
  Plugin plugin = Plugin::on(block);
  if (!plugin) {
    ADD_FAILURE() << "no memory for an instance";
    return frame;
  }
  for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
    const auto index = static_cast<VstInt32>(channel);
    const float level = levelOf(channel);
    plugin.setParameter(index, level);
    EXPECT_EQ(plugin.getParameter(index), level) << "channel " << channel + 1;
    EXPECT_EQ(plugin.paramName(index), kChannelNames[channel].data());
    EXPECT_EQ(plugin.paramLabel(index), kChannelLabel);
    EXPECT_EQ(plugin.paramDisplay(index), expectedDisplay(level)) << "channel " << channel + 1;
    // Channels start at word 1 and word 0 stays 0. Index 1 has level 2 / 1024 and puts the bits of
    // that float times kLevelScale in word 2, with no rounding to a whole number.
    frame[1 + channel] = std::bit_cast<std::uint32_t>(level * kLevelScale);
  }
  EXPECT_EQ(plugin.programName(), "Luminastrator");
  EXPECT_EQ(plugin.close(), 1);
  return frame;
}

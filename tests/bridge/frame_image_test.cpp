/*
 * Publishes one filled image into views of different sizes and compares every word of a larger
 * block with the expected result. Each row pairs a view with the number of leading words that must
 * change. The words beyond that number must keep their fill pattern.
 */
#include "bridge/frame_image.h"

#include <gtest/gtest.h>

#include <bit>
#include <ostream>
#include <vector>

namespace {

// Nonzero, so a zero word that was published, such as the head, differs from a word left alone.
constexpr std::uint32_t kUntouched = 0xA5A5A5A5U;

struct ViewCase {
  const char* label;
  bool nullWords;
  std::size_t wordCount;
  std::size_t wordsWritten;

  friend void PrintTo(const ViewCase& row, std::ostream* out) { *out << row.label; }
};

class PublishTo : public testing::TestWithParam<ViewCase> {};

// The image's words, with every channel holding a value of its own.
std::vector<std::uint32_t> filledImage(FrameImage& image) {
  std::vector<std::uint32_t> words(kFrameWords, 0);
  for (std::size_t i = 0; i < kChannelCount; ++i) {
    const float entry = static_cast<float>(i) + 0.5F;
    image.setChannel(i, entry);
    // Word 0 is the head, so channel 0 puts 0.5 in word 1. The added half keeps even that entry
    // from looking like an unset zero.
    words[1 + i] = std::bit_cast<std::uint32_t>(entry);
  }
  return words;
}

}  // namespace

TEST_P(PublishTo, WritesTheLeadingWordsThatFitAndNothingBeyond) {
  const ViewCase& view = GetParam();
  FrameImage image;
  const std::vector<std::uint32_t> expected = filledImage(image);
  // The spare 1000 words keep the largest view inside the allocation.
  std::vector<std::uint32_t> block(kFrameWords + 1000, kUntouched);

  image.publishTo({view.nullWords ? nullptr : block.data(), view.wordCount});

  for (std::size_t i = 0; i < block.size(); ++i) {
    const std::uint32_t want = i < view.wordsWritten ? expected[i] : kUntouched;
    ASSERT_EQ(block[i], want) << "word " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Views, PublishTo,
    testing::Values(ViewCase{"NoBlock", true, kFrameWords, 0},
                    ViewCase{"BlockWithoutAWholeWord", false, 0, 0},
                    ViewCase{"HeadOnly", false, 1, 1}, ViewCase{"HeadAndChannels", false, 513, 513},
                    ViewCase{"WholeFrame", false, kFrameWords, kFrameWords},
                    ViewCase{"ViewLargerThanAFrame", false, kFrameWords + 1000, kFrameWords}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.label); });

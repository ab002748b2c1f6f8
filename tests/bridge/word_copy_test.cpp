#include "bridge/word_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bridge/dmx_frame.h"

namespace {

constexpr std::uint32_t kUntouched = 0xA5A5A5A5U;

// Room before and after the words written, so that a stray store at either end shows.
constexpr std::size_t kGuardWords = 16;

// A destination that starts on a cache line, so each test places its words exactly.
struct alignas(64) Destination {
  std::uint32_t words[2 * kGuardWords + 8 + kFrameWords];
};

std::uint32_t sourceWord(std::size_t index) {
  return 0x01000000U + static_cast<std::uint32_t>(index);
}

std::string nameOf(WordCopy copy) {
  switch (copy) {
    case WordCopy::wordByWord: return "WordByWord";
    case WordCopy::sse2: return "Sse2";
    case WordCopy::avx: return "Avx";
  }
  return "Unknown";
}

// Every copy, at every word offset from a 32-byte boundary, for counts that end
// inside the words before the first aligned chunk, inside a chunk, on a chunk boundary, past a
// group of chunks, and for a whole frame.
class CopyWords : public testing::TestWithParam<std::tuple<WordCopy, std::size_t, std::size_t>> {};

TEST_P(CopyWords, WritesExactlyTheWordsAskedForInPlace) {
  const auto [copy, offset, count] = GetParam();
  if (!canCopyWith(copy)) GTEST_SKIP() << "this build or processor lacks the copy";

  std::vector<std::atomic<std::uint32_t>> from(count);
  for (std::size_t i = 0; i < count; ++i) from[i] = sourceWord(i);
  auto destination = std::make_unique<Destination>();
  std::fill(std::begin(destination->words), std::end(destination->words), kUntouched);
  const std::size_t first = kGuardWords + offset;

  copyWordsWith(copy, destination->words + first, from.data(), count);

  for (std::size_t i = 0; i < std::size(destination->words); ++i) {
    const bool written = i >= first && i < first + count;
    ASSERT_EQ(destination->words[i], written ? sourceWord(i - first) : kUntouched)
        << "word " << i << " of the destination, the copy starting at " << first;
  }
}

std::string caseName(const testing::TestParamInfo<CopyWords::ParamType>& info) {
  const auto& [copy, offset, count] = info.param;
  return nameOf(copy) + "_offset" + std::to_string(offset) + "_count" + std::to_string(count);
}

INSTANTIATE_TEST_SUITE_P(
    CopiesOffsetsAndCounts, CopyWords,
    testing::Combine(testing::Values(WordCopy::wordByWord, WordCopy::sse2, WordCopy::avx),
                     testing::Range<std::size_t>(0, 8),
                     testing::Values<std::size_t>(0, 1, 3, 4, 7, 8, 9, 15, 31, 32, 33, 40, 513,
                                                  kFrameWords)),
    caseName);

// Zeros in place of a source, for the head and tail of every publication: the same store loops
// as the copies, so the same offsets and counts, in one test (a process per case costs seconds
// under Wine).
constexpr std::array<std::size_t, 9> kZeroCounts{0, 1, 3, 8, 9, 31, 33, 513, kFrameWords};

TEST(ZeroWords, WritesZerosExactlyWhereAskedWithEveryCopy) {
  auto destination = std::make_unique<Destination>();
  for (const WordCopy copy : {WordCopy::wordByWord, WordCopy::sse2, WordCopy::avx}) {
    if (!canCopyWith(copy)) continue;
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (const std::size_t count : kZeroCounts) {
        SCOPED_TRACE(nameOf(copy) + " at offset " + std::to_string(offset) + ", " +
                     std::to_string(count) + " words");
        std::fill(std::begin(destination->words), std::end(destination->words), kUntouched);
        const std::size_t first = kGuardWords + offset;

        zeroWordsWith(copy, destination->words + first, count);

        for (std::size_t i = 0; i < std::size(destination->words); ++i) {
          const bool written = i >= first && i < first + count;
          ASSERT_EQ(destination->words[i], written ? 0U : kUntouched) << "word " << i;
        }
      }
    }
  }
}

// The copy the plug-in publishes with is one of those above.
TEST(CopyWordsAscending, UsesACopyTheProcessorCanRun) {
  std::vector<std::atomic<std::uint32_t>> from(kFrameWords);
  for (std::size_t i = 0; i < kFrameWords; ++i) from[i] = sourceWord(i);
  auto destination = std::make_unique<Destination>();

  copyWordsAscending(destination->words + 1, from.data(), kFrameWords);

  for (std::size_t i = 0; i < kFrameWords; ++i) {
    ASSERT_EQ(destination->words[1 + i], sourceWord(i)) << "word " << i;
  }
}

}  // namespace

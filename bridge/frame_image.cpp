#include "bridge/frame_image.h"

#include <algorithm>
#include <bit>

#include "bridge/word_copy.h"
#include "bridge/word_scale.h"

void FrameImage::setChannel(std::size_t index, float entry) noexcept {
  words[kFirstChannelWord + index].store(std::bit_cast<std::uint32_t>(entry),
                                         std::memory_order_relaxed);
}

void FrameImage::setEveryChannel(const std::array<std::atomic<float>, kChannelCount>& levels,
                                 float scale) noexcept {
  scaleWords(words.data() + kFirstChannelWord, levels.data(), kChannelCount, scale);
}

float FrameImage::channel(std::size_t index) const noexcept {
  return std::bit_cast<float>(words[kFirstChannelWord + index].load(std::memory_order_relaxed));
}

void FrameImage::publishTo(const SharedFrameView& view) const noexcept {
  if (view.words == nullptr) return;
  // Whole aligned words in ascending order, so a reader in another process never sees an entry
  // half written, and publications racing from several host threads leave whole words. Head and
  // tail are zero in every image and nothing ever writes them, so they are stored as zeros
  // rather than copied: a publication reads only the 2 KB of channel entries, not 16 KB.
  const std::size_t count = std::min(view.wordCount, kFrameWords);
  const std::size_t channelsEnd = std::min(count, kEndOfChannelWords);
  zeroWordsAscending(view.words, std::min(count, kFirstChannelWord));
  if (channelsEnd > kFirstChannelWord) {
    copyWordsAscending(view.words + kFirstChannelWord, words.data() + kFirstChannelWord,
                       channelsEnd - kFirstChannelWord);
  }
  if (count > kEndOfChannelWords) {
    zeroWordsAscending(view.words + kEndOfChannelWords, count - kEndOfChannelWords);
  }
}

#include "bridge/frame_image.h"

#include <algorithm>
#include <bit>

void FrameImage::setChannel(std::size_t index, float entry) noexcept {
  words[kFirstChannelWord + index].store(std::bit_cast<std::uint32_t>(entry),
                                         std::memory_order_relaxed);
}

float FrameImage::channel(std::size_t index) const noexcept {
  return std::bit_cast<float>(words[kFirstChannelWord + index].load(std::memory_order_relaxed));
}

void FrameImage::publishTo(const SharedFrameView& view) const noexcept {
  if (view.words == nullptr) return;
  // Whole aligned words, ascending, each one relaxed atomic store: a reader in another process
  // never sees an entry half written, and publications racing from several host threads stay
  // well-defined. Compilers do not vectorise atomic accesses, so this is a word-by-word loop.
  const std::size_t count = std::min(view.wordCount, kFrameWords);
  for (std::size_t i = 0; i < count; ++i) {
    std::atomic_ref<std::uint32_t>(view.words[i])
        .store(words[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
}

#include "bridge/frame_image.h"

#include <bit>

void FrameImage::setChannel(std::size_t index, float entry) noexcept {
  words[kFirstChannelWord + index].store(std::bit_cast<std::uint32_t>(entry),
                                         std::memory_order_relaxed);
}

float FrameImage::channel(std::size_t index) const noexcept {
  return std::bit_cast<float>(words[kFirstChannelWord + index].load(std::memory_order_relaxed));
}

void FrameImage::publishTo(const SharedFrameView& view) const noexcept {
  // Placeholder until publication lands.
  (void)view;
}

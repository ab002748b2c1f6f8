#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "bridge/dmx_frame.h"
#include "bridge/shared_frame.h"

// An instance's private image of the shared block, laid out as DmxFrame and held as 32-bit
// words. Entries are stored and read as whole relaxed atomics, so a host that asks for display
// texts on several threads at once never tears an entry. A new image is all zero, and only its
// channel entries ever change: head and tail stay zero.
class FrameImage {
 public:
  // Stores entry as channels[index]; index must be below kChannelCount.
  void setChannel(std::size_t index, float entry) noexcept;

  // Stores levels[i] * scale, the float32 product, as channels[i] for every channel: what
  // setChannel(i, levels[i] * scale) stores, for all of them at once.
  void setEveryChannel(const std::array<std::atomic<float>, kChannelCount>& levels,
                       float scale) noexcept;

  // channels[index] as last stored.
  [[nodiscard]] float channel(std::size_t index) const noexcept;

  // Copies the image into view in whole aligned words, in ascending order: the whole image, or as
  // many leading words as a smaller block holds. An empty view gets nothing.
  void publishTo(const SharedFrameView& view) const noexcept;

 private:
  static constexpr std::size_t kFirstChannelWord = offsetof(DmxFrame, channels) / 4;
  static constexpr std::size_t kEndOfChannelWords = kFirstChannelWord + kChannelCount;

  std::array<std::atomic<std::uint32_t>, kFrameWords> words{};
};

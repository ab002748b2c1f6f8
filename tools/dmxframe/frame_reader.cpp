#include "tools/dmxframe/frame_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>

FrameReader::FrameReader(const char* name) noexcept : block(openReadOnlyBlock(name)) {}

FrameReader::~FrameReader() { closeReadOnlyBlock(block); }

std::uint32_t FrameReader::word(std::size_t index) const noexcept {
  // A relaxed 32-bit load is a plain load: it never writes, so the read-only mapping is safe.
  auto& shared = const_cast<std::uint32_t&>(block.words[index]);
  return std::atomic_ref<std::uint32_t>(shared).load(std::memory_order_relaxed);
}

std::size_t FrameReader::channelCount() const noexcept {
  constexpr std::size_t kFirstChannelWord = offsetof(DmxFrame, channels) / 4;
  const std::size_t words = wordCount();
  return words > kFirstChannelWord ? std::min(words - kFirstChannelWord, kChannelCount) : 0;
}

float FrameReader::channel(std::size_t index) const noexcept {
  return std::bit_cast<float>(word(offsetof(DmxFrame, channels) / 4 + index));
}

int dmxValue(float entry) noexcept {
  if (!(entry > 0.0F)) return 0;  // negative, zero or NaN
  if (entry >= 255.0F) return 255;
  return static_cast<int>(entry);
}

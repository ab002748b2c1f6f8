#pragma once

#include <cstddef>
#include <cstdint>

// The format of the shared block through which the plug-in hands channel levels to the DMX
// output program on the same machine.

inline constexpr std::size_t kChannelCount = 512;
inline constexpr std::size_t kFrameBytes = 16416;
inline constexpr std::size_t kFrameWords = kFrameBytes / 4;
inline constexpr const char kFrameMappingName[] = "dmx512map_ruk";

// channels[i] holds the level of parameter i times 255 as it stood at its last display request.
// head and tail carry no value of the plug-in's; it keeps them zero.
struct DmxFrame {
  std::uint32_t head;
  float channels[kChannelCount];
  std::uint8_t tail[kFrameBytes - 4 - 4 * kChannelCount];
};

static_assert(sizeof(DmxFrame) == kFrameBytes);
static_assert(alignof(DmxFrame) == 4);
static_assert(offsetof(DmxFrame, head) == 0);
static_assert(offsetof(DmxFrame, channels) == 4);
static_assert(offsetof(DmxFrame, tail) == 2052);

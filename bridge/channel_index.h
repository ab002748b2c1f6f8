#pragma once

#include <cstddef>

#include "bridge/dmx_frame.h"
#include "host/vst_types.h"

// Parameter index i stands for DMX channel i + 1. Only indices 0 to kChannelCount - 1 name a
// channel; every operation given another index changes nothing and writes nothing.
inline constexpr bool isChannelIndex(VstInt32 index) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < kChannelCount;
}

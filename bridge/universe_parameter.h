#pragma once

#include "bridge/dmx_frame.h"
#include "bridge/universe_blocks.h"
#include "host/vst_types.h"

// The live plug-in's parameter after the channels, "Universe": which universe's block an
// instance publishes into. Its value v selects universe 1 + round(v x 63); values are clamped to
// 0-1 and NaN counts as 0, so the default 0 is universe 1 and every value a host may send names
// one. The display shows the universe's number, the label is empty, and hosts are told that it
// is not to be automated: a universe is a patch choice.

inline constexpr VstInt32 kUniverseIndex = static_cast<VstInt32>(kChannelCount);

[[nodiscard]] constexpr unsigned universeOf(float value) noexcept {
  if (!(value > 0.0F)) return kFirstUniverse;  // 0, below 0 and NaN
  if (value >= 1.0F) return kUniverseCount;
  constexpr double kSteps = kUniverseCount - kFirstUniverse;
  // The product of a float and 63 is exact in double, and so is its fraction: it rounds half up.
  const double steps = static_cast<double>(value) * kSteps;
  const auto whole = static_cast<unsigned>(steps);
  return kFirstUniverse + whole + (steps - whole >= 0.5 ? 1 : 0);
}

// "Universe", 8 characters and the terminator.
void writeUniverseName(char* text) noexcept;

// The number of universe (1 to kUniverseCount) without padding: "1" to "64".
void writeUniverseDisplay(unsigned universe, char* text) noexcept;

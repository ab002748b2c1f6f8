#pragma once

#include <cmath>
#include <limits>

#include "host/vst_types.h"

// A double cut toward zero to an int32 for an answer or a text. A plain conversion is undefined
// outside the int32 range, so such values saturate to the nearest bound, and NaN gives 0.
inline VstInt32 truncateToInt32(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return std::numeric_limits<VstInt32>::max();
  if (value <= -2147483649.0) return std::numeric_limits<VstInt32>::min();
  return static_cast<VstInt32>(value);
}

/*
 * Computes a capped, doubling wait from the failure count alone, keeping no state between calls.
 */
#include "tools/dmxout/reconnect_delay.h"

#include <algorithm>

std::chrono::milliseconds reconnectDelay(unsigned failures) noexcept {
  constexpr std::chrono::milliseconds kFirst{250};
  constexpr std::chrono::milliseconds kLongest{2000};
  constexpr unsigned kDoublingsToLongest = 3;
  // The exponent is capped before the shift, so no count can overflow it; 3 failures give 2
  // doublings, 1000 ms.
  const unsigned doublings = std::min(std::max(failures, 1U) - 1, kDoublingsToLongest);
  return std::min(kFirst * (1U << doublings), kLongest);
}

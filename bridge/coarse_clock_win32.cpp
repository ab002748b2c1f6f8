/*
 * Reads the milliseconds since Windows started, as a 64-bit count.
 */
#include <windows.h>

#include "bridge/coarse_clock.h"

std::uint64_t coarseMilliseconds() noexcept { return GetTickCount64(); }

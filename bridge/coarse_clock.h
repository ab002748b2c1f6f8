#pragma once

#include <cstdint>

// Milliseconds of a steady clock that is cheap to read: a few nanoseconds and no system call
// (POSIX: CLOCK_MONOTONIC_COARSE through the vDSO; Windows: GetTickCount64), at the price of a
// resolution of some milliseconds. The plug-in reads it on every display request to decide
// whether a look at its block is due. Implemented once per platform.
std::uint64_t coarseMilliseconds() noexcept;

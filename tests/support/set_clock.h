#pragma once

#include <atomic>
#include <cstdint>

// A millisecond clock that only the test moves, for block followers on which "a second later"
// should take no time: give a follower &setClock, and add to setClockNow to let time pass.
inline std::atomic<std::uint64_t> setClockNow{0};

inline std::uint64_t setClock() noexcept { return setClockNow.load(); }

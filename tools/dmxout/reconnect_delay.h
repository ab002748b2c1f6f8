#pragma once

#include <chrono>

// How long to wait before asking olad again after failures attempts in a row have failed (a lost
// connection counts as one): a quarter of a second after the first, doubling up to two seconds.
// The cap keeps a restarted olad without data for at most two seconds, under the 2.5 s after
// which sACN receivers treat a source as lost; the floor keeps a missing olad from being asked
// in a tight loop. 0 is taken as 1.
std::chrono::milliseconds reconnectDelay(unsigned failures) noexcept;

#include <windows.h>

#include "tools/dmxout/clock.h"

namespace {

// Windows sleeps in steps of its timer resolution, 15.6 ms unless a program asks for finer
// ones, which would make a 44 Hz stream stagger. Asked for once, for the whole run.
class FineTimer {
 public:
  FineTimer() { (void)timeBeginPeriod(1); }
  ~FineTimer() { (void)timeEndPeriod(1); }
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;
};

}  // namespace

// The loop sleeps at most a tenth of a second at a time, so a stop request is seen without the
// sleep being woken.
void SteadyClock::sleepUntil(TimePoint when) {
  static const FineTimer fineTimer;
  const auto left = when - now();
  if (left <= TimePoint::duration::zero()) return;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  Sleep(static_cast<DWORD>(milliseconds));
}

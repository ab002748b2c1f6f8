#include <ctime>

#include "tools/dmxout/clock.h"

// clock_nanosleep returns early when a signal arrives (the handlers are installed without
// SA_RESTART), so a stop request is seen at once; std::this_thread::sleep_until would sleep on.
// std::chrono::steady_clock is CLOCK_MONOTONIC on Linux.
void SteadyClock::sleepUntil(TimePoint when) {
  using std::chrono::duration_cast;
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  const auto sinceEpoch = when.time_since_epoch();
  const auto wholeSeconds = duration_cast<seconds>(sinceEpoch);
  timespec wake{};
  wake.tv_sec = static_cast<time_t>(wholeSeconds.count());
  wake.tv_nsec = static_cast<long>(duration_cast<nanoseconds>(sinceEpoch - wholeSeconds).count());
  (void)clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
}

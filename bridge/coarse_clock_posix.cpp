#include <ctime>

#include "bridge/coarse_clock.h"

std::uint64_t coarseMilliseconds() noexcept {
  timespec now{};
  // Read from the vDSO's page without entering the kernel; never fails for this clock on Linux.
  (void)clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000U +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
}

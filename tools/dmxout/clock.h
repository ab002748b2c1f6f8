#pragma once

#include <chrono>

// The time the streaming loop keeps. SteadyClock is the real one; tests use a fake that moves
// only when the loop sleeps.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  Clock() = default;
  virtual ~Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  virtual TimePoint now() = 0;
  // Sleeps until when, or less when a signal arrives.
  virtual void sleepUntil(TimePoint when) = 0;
};

class SteadyClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleepUntil(TimePoint when) override;
};

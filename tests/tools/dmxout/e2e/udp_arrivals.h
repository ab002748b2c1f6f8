#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A receiver on 127.0.0.1:port that notes when each datagram of a given size arrives, on a
// thread of its own, for tests of a stream's rate and gaps.
class UdpArrivals {
 public:
  using Clock = std::chrono::steady_clock;

  UdpArrivals(std::uint16_t port, std::size_t datagramBytes);
  ~UdpArrivals();
  UdpArrivals(const UdpArrivals&) = delete;
  UdpArrivals& operator=(const UdpArrivals&) = delete;

  // Why it cannot receive; empty when it can.
  [[nodiscard]] const std::string& problem() const { return trouble; }
  // The arrivals from `from` to `to`.
  [[nodiscard]] std::vector<Clock::time_point> between(Clock::time_point from,
                                                       Clock::time_point to) const;

 private:
  void receive();

  std::size_t datagramBytes;
  int fd = -1;
  std::string trouble;
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  std::vector<Clock::time_point> arrivals;
  std::thread receiver;
};

// The longest time without an arrival from `from` to `to`, both ends counted.
std::chrono::milliseconds longestGap(const std::vector<UdpArrivals::Clock::time_point>& arrivals,
                                     UdpArrivals::Clock::time_point from,
                                     UdpArrivals::Clock::time_point to);

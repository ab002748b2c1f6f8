#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "tools/dmxout/clock.h"
#include "tools/dmxout/net/network.h"

// A socket that keeps what it is asked to send, and fails when told to.
struct SocketRecord {
  struct Datagram {
    Ipv4Endpoint to;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Datagram> sent;
  std::vector<SocketSettings> opens;
  int openError = 0;
  int routeError = 0;
  // Answers of the coming sends, 0 once they run out.
  std::deque<int> sendErrors;
  bool open = false;
};

class FakeSocket final : public DatagramSocket {
 public:
  explicit FakeSocket(SocketRecord& record) : record(record) {}

  int open(const SocketSettings& settings) override {
    record.opens.push_back(settings);
    record.open = record.openError == 0;
    return record.openError;
  }
  int sendTo(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) override {
    if (!record.open) return EBADF;
    int error = 0;
    if (!record.sendErrors.empty()) {
      error = record.sendErrors.front();
      record.sendErrors.pop_front();
    }
    if (error == 0) record.sent.push_back({to, {bytes.begin(), bytes.end()}});
    return error;
  }
  void close() override { record.open = false; }
  int checkRoute(const Ipv4Endpoint& /*to*/) override { return record.routeError; }

 private:
  SocketRecord& record;
};

inline std::unique_ptr<DatagramSocket> fakeSocket(SocketRecord& record) {
  return std::make_unique<FakeSocket>(record);
}

// A clock that stands still until the test moves it.
class ManualClock final : public Clock {
 public:
  TimePoint now() override { return current; }
  void sleepUntil(TimePoint when) override { current = std::max(current, when); }
  void advance(std::chrono::milliseconds by) { current += by; }

 private:
  TimePoint current = TimePoint{} + std::chrono::hours(1);
};

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <vector>

namespace ola::client {
class OlaUniverse;
class Result;
}  // namespace ola::client

// Asks olad how many output ports are patched to a universe, through OLA's client API: the
// universe list carries each universe's ports. A question is answered while the caller polls,
// so the stream never waits for olad.
class OlaPatchCheck {
 public:
  explicit OlaPatchCheck(std::uint32_t universe);
  ~OlaPatchCheck();
  OlaPatchCheck(const OlaPatchCheck&) = delete;
  OlaPatchCheck& operator=(const OlaPatchCheck&) = delete;

  // Connects to olad; false when it cannot.
  bool setup();
  // Asks and waits for the answer, at most timeout; the number of output ports, nothing when
  // olad did not answer.
  std::optional<unsigned> askAndWait(std::chrono::milliseconds timeout);
  // Asks again when the last answer is older than interval and handles what has arrived,
  // without waiting; the number of output ports when a new answer came in.
  std::optional<unsigned> poll(std::chrono::milliseconds interval);

 private:
  void ask();
  void universesArrived(const ola::client::Result& result,
                        const std::vector<ola::client::OlaUniverse>& universes);

  std::uint32_t universe;
  // OLA's client and its select server.
  struct Connection;
  std::unique_ptr<Connection> wrapper;
  bool pending = false;
  std::optional<unsigned> answer;
  std::chrono::steady_clock::time_point askedAt{};
};

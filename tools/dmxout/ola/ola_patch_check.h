#pragma once

#include <atomic>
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
// universe list carries each universe's ports. After the first answer, a question is answered
// while the caller polls, without waiting.
class OlaPatchCheck {
 public:
  explicit OlaPatchCheck(std::uint32_t universe);
  ~OlaPatchCheck();
  OlaPatchCheck(const OlaPatchCheck&) = delete;
  OlaPatchCheck& operator=(const OlaPatchCheck&) = delete;

  // What olad answered: whether it did at all, and the number of output ports (nothing when
  // its answer was an error).
  struct Answer {
    bool answered = false;
    std::optional<unsigned> outputs;
  };

  // Connects to olad; false when it cannot.
  bool setup();
  // Asks and waits for the answer, at most timeout, and no longer once abandon is set.
  Answer askAndWait(std::chrono::milliseconds timeout, const std::atomic<bool>& abandon);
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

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

// Asks olad how many output ports are patched to each of some universes, through OLA's client
// API: the universe list carries each universe's ports. After the first answer, a question is
// answered while the caller polls, without waiting.
class OlaPatchCheck {
 public:
  // The number of output ports of each universe, in the order they were given.
  using Outputs = std::vector<unsigned>;

  explicit OlaPatchCheck(std::vector<std::uint32_t> universes);
  ~OlaPatchCheck();
  OlaPatchCheck(const OlaPatchCheck&) = delete;
  OlaPatchCheck& operator=(const OlaPatchCheck&) = delete;

  // What olad answered: whether it did at all, and the output ports (nothing when its answer was
  // an error).
  struct Answer {
    bool answered = false;
    std::optional<Outputs> outputs;
  };

  // Connects to olad; false when it cannot.
  bool setup();
  // Asks and waits for the answer, at most timeout, and no longer once abandon is set.
  Answer askAndWait(std::chrono::milliseconds timeout, const std::atomic<bool>& abandon);
  // Asks again when the last answer is older than interval and handles what has arrived,
  // without waiting; the output ports when a new answer came in.
  std::optional<Outputs> poll(std::chrono::milliseconds interval);

 private:
  void ask();
  void universesArrived(const ola::client::Result& result,
                        const std::vector<ola::client::OlaUniverse>& known);

  std::vector<std::uint32_t> universes;
  // OLA's client and its select server.
  struct Connection;
  std::unique_ptr<Connection> wrapper;
  bool pending = false;
  std::optional<Outputs> answer;
  std::chrono::steady_clock::time_point askedAt{};
};

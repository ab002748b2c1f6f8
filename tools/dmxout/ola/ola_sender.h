#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/dmxout/clock.h"
#include "tools/dmxout/dmx_sender.h"
#include "tools/dmxout/ola/ola_link.h"

// Sends universes to olad on this machine. olad is never started from here: a missing daemon is
// reported and asked for again, not replaced by one of ours. Beside the stream it asks olad
// whether each universe has an output port patched, as olad accepts frames for any universe and
// drops those that lead nowhere without a word.
//
// A stopped or busy olad holds a connect, a question or a write for seconds, so the link to it
// lives on a thread of the sender's own: the frame loop's calls only hand requests and frames to
// that thread and take its answers, and never wait for it. A universe's frame that olad has not
// taken yet is replaced by the next one, so olad gets the newest frames as soon as it takes
// frames again.
class OlaSender final : public DmxSender {
 public:
  // universes: the OLA universes it sends, whose patch it watches, as link asks about them.
  // clock is the loop's, for how long an attempt has been under way.
  OlaSender(std::unique_ptr<OlaLink> link, std::vector<std::uint32_t> universes, Clock& clock);
  // Gives the thread a moment to close the connection; a link call that still waits then (olad
  // stopped) is left to end with the process.
  ~OlaSender() override;
  OlaSender(const OlaSender&) = delete;
  OlaSender& operator=(const OlaSender&) = delete;

  // True once the thread has reached olad; otherwise starts an attempt when none is under way.
  bool connect() override;
  [[nodiscard]] bool connecting() const override { return attemptYoung; }
  bool send(std::uint32_t universe, int priority, const Universe& slots) override;
  void disconnect() override;

  [[nodiscard]] std::string startedLine(std::span<const std::uint32_t> numbers, bool again,
                                        int rate) const override;
  [[nodiscard]] std::string unreachableLine() const override;
  [[nodiscard]] std::string lostLine() const override;
  [[nodiscard]] std::string name() const override { return "olad"; }
  std::optional<std::string> routeNews() override;
  [[nodiscard]] std::string routeNote() const override;

 private:
  // What the loop and the thread share.
  struct Shared;
  // The thread: does what the loop asked for until the sender goes.
  static void work(Shared& shared);
  static void attempt(Shared& shared, std::unique_lock<std::mutex>& lock);
  static void sendFrames(Shared& shared, std::unique_lock<std::mutex>& lock);
  static void closeLink(Shared& shared, std::unique_lock<std::mutex>& lock);

  // The lines for the universes whose patch changed from reported to outputs.
  void notePatchChanges(const OlaLink::Outputs& outputs);
  // Notes which universes have an output port in outputs.
  void notePatched(const OlaLink::Outputs& outputs);

  std::vector<std::uint32_t> universes;
  Clock& clock;
  std::shared_ptr<Shared> shared;
  std::thread worker;
  Clock::TimePoint attemptStarted{};
  // connect found an attempt under way that is too young to count as a failure.
  bool attemptYoung = false;
  // The last failed connect found olad running but silent, rather than not there.
  bool silent = false;
  // The output ports of each universe last reported; nothing before the first answer.
  std::optional<OlaLink::Outputs> reportedOutputs;
  // Each universe has had an output port at some time of the run, so its frames went out then.
  std::vector<bool> patchedBefore;
  // Lines about the patch not said yet, one each frame.
  std::vector<std::string> news;
};

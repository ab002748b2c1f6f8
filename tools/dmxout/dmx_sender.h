#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/common/universe.h"

// One destination of the universes: olad on this machine, an Art-Net node, sACN receivers. The
// way there can fail and be made again: for olad a connection, for the network protocols a
// socket and a route. OlaSender, ArtNetSender and SacnSender are the real ones; tests use fakes.
//
// Every call comes from the streaming loop's thread. At each frame the loop sends each universe
// with send, one after the other, and then calls endFrame once.
class DmxSender {
 public:
  DmxSender() = default;
  virtual ~DmxSender() = default;
  DmxSender(const DmxSender&) = delete;
  DmxSender& operator=(const DmxSender&) = delete;

  // Opens the way to the destination; false when it cannot be reached, or not yet.
  virtual bool connect() = 0;
  // After connect answered false: whether an attempt goes on elsewhere (on a thread of the
  // sender's own) and is too young to count as a failure. The loop then asks again soon, and
  // neither counts nor says a failure.
  [[nodiscard]] virtual bool connecting() const { return false; }
  // Sends one whole universe over the open way at the given source priority; false when the way
  // is lost, which closes it.
  virtual bool send(std::uint32_t universe, int priority, const Universe& slots) = 0;
  // The frame's universes have all been sent: what the protocol sends after them goes now (sACN's
  // universe discovery when it is due). false when the way is lost, which closes it.
  virtual bool endFrame() { return true; }
  // Closes the open way, if any, saying goodbye where the protocol has a word for it.
  virtual void disconnect() = 0;

  // The status lines of this destination, without a newline. started: the first frames of the
  // universes numbered so went out (again: after an outage), rate of them a second.
  [[nodiscard]] virtual std::string startedLine(std::span<const std::uint32_t> universes,
                                                bool again, int rate) const = 0;
  // connect failed; the destination is asked again later.
  [[nodiscard]] virtual std::string unreachableLine() const = 0;
  // send failed.
  [[nodiscard]] virtual std::string lostLine() const = 0;
  // Its name in the status report, e.g. "olad" or "Art-Net 10.0.0.20".
  [[nodiscard]] virtual std::string name() const = 0;

  // What the destination has learnt about where the universe goes since it was last asked, as
  // a status line; nothing when nothing changed. Asked after every frame.
  virtual std::optional<std::string> routeNews() { return std::nullopt; }
  // For the status report: where the universes sent go astray as far as the destination knows,
  // e.g. "no output port is patched to universe 2: its frames go nowhere"; empty when nowhere.
  [[nodiscard]] virtual std::string routeNote() const { return {}; }
  // What disconnect sends before it closes the way, for the line that ends the run, e.g. "the
  // end-of-stream packets"; empty for nothing.
  [[nodiscard]] virtual std::string goodbyeText() const { return {}; }
};

// ", 44 frames a second", as started lines end.
std::string rateText(int rate);

// Ascending numbers as a user writes them: "7", "1-4", "1, 3, 9-12".
std::string numbersText(std::span<const std::uint32_t> numbers);
// The numbers after a word for one and a word for several: "universe 7", "universes 1-4".
std::string namedNumbers(std::span<const std::uint32_t> numbers, const char* one,
                         const char* several);

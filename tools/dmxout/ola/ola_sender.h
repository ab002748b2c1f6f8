#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/dmxout/dmx_sender.h"
#include "tools/dmxout/ola/ola_patch_check.h"

namespace ola::client {
class StreamingClient;
}

// Sends universes to olad on this machine with OLA's StreamingClient, which writes each frame
// without waiting for an answer. olad is never started from here: a missing daemon is reported
// and asked for again, not replaced by one of ours. Beside the stream it asks olad, through a
// second connection, whether each universe has an output port patched, as olad accepts frames
// for any universe and drops those that lead nowhere without a word.
class OlaSender final : public DmxSender {
 public:
  // universes: the OLA universes it sends, whose patch it watches.
  explicit OlaSender(std::vector<std::uint32_t> universes);
  ~OlaSender() override;
  OlaSender(const OlaSender&) = delete;
  OlaSender& operator=(const OlaSender&) = delete;

  bool connect() override;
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
  // The lines for the universes whose patch changed from reported to outputs.
  void notePatchChanges(const OlaPatchCheck::Outputs& outputs);
  // Notes which universes have an output port in outputs.
  void notePatched(const OlaPatchCheck::Outputs& outputs);

  std::vector<std::uint32_t> universes;
  std::unique_ptr<ola::client::StreamingClient> client;
  std::unique_ptr<OlaPatchCheck> patchCheck;
  // The output ports of each universe last reported; nothing before the first answer.
  std::optional<OlaPatchCheck::Outputs> reportedOutputs;
  // Each universe has had an output port at some time of the run, so its frames went out then.
  std::vector<bool> patchedBefore;
  // Lines about the patch not said yet, one each frame.
  std::vector<std::string> news;
};

#pragma once

#include <memory>

#include "tools/dmxout/dmx_sender.h"

namespace ola::client {
class StreamingClient;
}

// Sends universes to olad on this machine with OLA's StreamingClient, which writes each frame
// without waiting for an answer. olad is never started from here: a missing daemon is reported
// and asked for again, not replaced by one of ours.
class OlaSender final : public DmxSender {
 public:
  OlaSender();
  ~OlaSender() override;
  OlaSender(const OlaSender&) = delete;
  OlaSender& operator=(const OlaSender&) = delete;

  bool connect() override;
  bool send(std::uint32_t universe, int priority, const Universe& slots) override;
  void disconnect() override;

 private:
  std::unique_ptr<ola::client::StreamingClient> client;
};

#pragma once

#include <memory>

#include "tools/dmxout/ola/ola_link.h"
#include "tools/dmxout/ola/ola_patch_check.h"

namespace ola::client {
class StreamingClient;
}

// olad through OLA's client library: the frames go by a StreamingClient, which writes each one
// without waiting for an answer, and the questions about the patch by a second connection.
class OlaClientLink final : public OlaLink {
 public:
  OlaClientLink();
  ~OlaClientLink() override;
  OlaClientLink(const OlaClientLink&) = delete;
  OlaClientLink& operator=(const OlaClientLink&) = delete;

  Opened open(std::uint32_t universe, const std::atomic<bool>& abandon) override;
  bool send(std::uint32_t universe, int priority, const Universe& slots) override;
  std::optional<unsigned> patchNews() override;
  void close() override;

 private:
  std::unique_ptr<ola::client::StreamingClient> client;
  std::unique_ptr<OlaPatchCheck> patchCheck;
};

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/dmxout/ola/ola_link.h"
#include "tools/dmxout/ola/ola_patch_check.h"

namespace ola::client {
class StreamingClient;
}

// olad through OLA's client library: the frames go by a StreamingClient, which writes each one
// without waiting for an answer, and the questions about the patch of the universes by a second
// connection.
class OlaClientLink final : public OlaLink {
 public:
  explicit OlaClientLink(std::vector<std::uint32_t> universes);
  ~OlaClientLink() override;
  OlaClientLink(const OlaClientLink&) = delete;
  OlaClientLink& operator=(const OlaClientLink&) = delete;

  Opened open(const std::atomic<bool>& abandon) override;
  bool send(std::uint32_t universe, int priority, const Universe& slots) override;
  std::optional<Outputs> patchNews() override;
  void close() override;

 private:
  std::vector<std::uint32_t> universes;
  std::unique_ptr<ola::client::StreamingClient> client;
  std::unique_ptr<OlaPatchCheck> patchCheck;
};

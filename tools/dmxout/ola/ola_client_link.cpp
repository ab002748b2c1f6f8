/*
 * Links to olad through two objects that live and die together: a streaming client that sends the
 * frames and a patch check that asks about the outputs. Opening succeeds only once both are set up
 * and the first patch question is answered; each failure closes both again. While closed, sending
 * answers false and patchNews has nothing.
 */
#include "tools/dmxout/ola/ola_client_link.h"

#include <ola/Constants.h>
#include <ola/DmxBuffer.h>
#include <ola/client/StreamingClient.h>
#include <ola/dmx/SourcePriorities.h>

#include <type_traits>

#include "tools/dmxout/options.h"

// The build stops if the program's own limits and OLA's constants ever differ.
static_assert(kMinPriority == ola::dmx::SOURCE_PRIORITY_MIN);
static_assert(kMaxPriority == ola::dmx::SOURCE_PRIORITY_MAX);
static_assert(kDefaultPriority == ola::dmx::SOURCE_PRIORITY_DEFAULT);
static_assert(kChannelCount == ola::DMX_UNIVERSE_SIZE);
static_assert(std::is_same_v<OlaLink::Outputs, OlaPatchCheck::Outputs>);

namespace {

using std::chrono::milliseconds;

// How long open waits for olad's first answer about the patch: a running olad answers at once,
// one that is stopped not at all. How often the question is asked again while frames go out.
constexpr milliseconds kFirstPatchAnswer{5000};
constexpr milliseconds kPatchInterval{2000};

}  // namespace

OlaClientLink::OlaClientLink(std::vector<std::uint32_t> universes)
    : universes(std::move(universes)) {}

OlaClientLink::~OlaClientLink() = default;

// Starts afresh even when already open. Failed setup gives refused, no patch answer gives silent,
// and only open carries outputs.
OlaLink::Opened OlaClientLink::open(const std::atomic<bool>& abandon) {
  close();
  ola::client::StreamingClient::Options clientOptions;
  // With auto start off, the client does not launch olad itself when none is running.
  clientOptions.auto_start = false;
  client = std::make_unique<ola::client::StreamingClient>(clientOptions);
  patchCheck = std::make_unique<OlaPatchCheck>(universes);
  if (!client->Setup() || !patchCheck->setup()) {
    close();
    return {Opened::Outcome::refused, std::nullopt};
  }
  OlaPatchCheck::Answer answer = patchCheck->askAndWait(kFirstPatchAnswer, abandon);
  if (!answer.answered) {
    close();
    return {Opened::Outcome::silent, std::nullopt};
  }
  return {Opened::Outcome::open, std::move(answer.outputs)};
}

bool OlaClientLink::send(std::uint32_t universe, int priority, const Universe& slots) {
  if (!client) return false;
  const ola::DmxBuffer buffer(slots.data(), static_cast<unsigned int>(slots.size()));
  ola::client::StreamingClient::SendArgs args;
  // The priority must already be in range: the cast keeps only the low eight bits, so 256 would
  // become 0.
  args.priority = static_cast<std::uint8_t>(priority);
  return client->SendDMX(universe, buffer, args);
}

std::optional<OlaLink::Outputs> OlaClientLink::patchNews() {
  return patchCheck ? patchCheck->poll(kPatchInterval) : std::nullopt;
}

void OlaClientLink::close() {
  patchCheck.reset();
  client.reset();
}

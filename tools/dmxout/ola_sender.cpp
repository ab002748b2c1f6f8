/*
 * Passes each universe to olad through a StreamingClient that is kept only while it works. connect
 * makes and sets up a new one, send fails at once without one, and a failed write drops it, so
 * that the next connect starts afresh.
 */
#include "tools/dmxout/ola_sender.h"

#include <ola/Constants.h>
#include <ola/DmxBuffer.h>
#include <ola/client/StreamingClient.h>
#include <ola/dmx/SourcePriorities.h>

#include "tools/dmxout/options.h"

// Stops the build when our limits and OLA's differ.
static_assert(kMinPriority == ola::dmx::SOURCE_PRIORITY_MIN);
static_assert(kMaxPriority == ola::dmx::SOURCE_PRIORITY_MAX);
static_assert(kDefaultPriority == ola::dmx::SOURCE_PRIORITY_DEFAULT);
static_assert(kChannelCount == ola::DMX_UNIVERSE_SIZE);

OlaSender::OlaSender() = default;

OlaSender::~OlaSender() = default;

bool OlaSender::connect() {
  ola::client::StreamingClient::Options clientOptions;
  clientOptions.auto_start = false;
  client = std::make_unique<ola::client::StreamingClient>(clientOptions);
  if (client->Setup()) return true;
  client.reset();
  return false;
}

bool OlaSender::send(std::uint32_t universe, int priority, const Universe& slots) {
  if (!client) return false;
  const ola::DmxBuffer buffer(slots.data(), static_cast<unsigned int>(slots.size()));
  ola::client::StreamingClient::SendArgs args;
  // Loses nothing for a priority within the limits asserted above.
  args.priority = static_cast<std::uint8_t>(priority);
  if (client->SendDMX(universe, buffer, args)) return true;
  client.reset();
  return false;
}

void OlaSender::disconnect() { client.reset(); }

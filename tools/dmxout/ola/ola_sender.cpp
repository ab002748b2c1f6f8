#include "tools/dmxout/ola/ola_sender.h"

#include <ola/Constants.h>
#include <ola/DmxBuffer.h>
#include <ola/client/StreamingClient.h>
#include <ola/dmx/SourcePriorities.h>

#include "tools/dmxout/options.h"

static_assert(kMinPriority == ola::dmx::SOURCE_PRIORITY_MIN);
static_assert(kMaxPriority == ola::dmx::SOURCE_PRIORITY_MAX);
static_assert(kDefaultPriority == ola::dmx::SOURCE_PRIORITY_DEFAULT);
static_assert(kChannelCount == ola::DMX_UNIVERSE_SIZE);

namespace {

using std::chrono::milliseconds;

// How long connect waits for olad's first answer about the patch, and how often it is asked
// again while the stream runs.
constexpr milliseconds kFirstPatchAnswer{1000};
constexpr milliseconds kPatchInterval{2000};

std::string nowhereText(std::uint32_t universe) {
  return "olad has no output port patched to universe " + std::to_string(universe) +
         ": the frames go nowhere (patch one with ola_patch or on olad's web page)";
}

}  // namespace

OlaSender::OlaSender(std::uint32_t universe) : universe(universe) {}

OlaSender::~OlaSender() = default;

bool OlaSender::connect() {
  ola::client::StreamingClient::Options clientOptions;
  clientOptions.auto_start = false;
  client = std::make_unique<ola::client::StreamingClient>(clientOptions);
  if (!client->Setup()) {
    client.reset();
    return false;
  }
  patchCheck = std::make_unique<OlaPatchCheck>(universe);
  reportedOutputs = patchCheck->setup() ? patchCheck->askAndWait(kFirstPatchAnswer) : std::nullopt;
  return true;
}

bool OlaSender::send(std::uint32_t universeNumber, int priority, const Universe& slots) {
  if (!client) return false;
  const ola::DmxBuffer buffer(slots.data(), static_cast<unsigned int>(slots.size()));
  ola::client::StreamingClient::SendArgs args;
  args.priority = static_cast<std::uint8_t>(priority);
  if (client->SendDMX(universeNumber, buffer, args)) return true;
  disconnect();
  return false;
}

void OlaSender::disconnect() {
  patchCheck.reset();
  client.reset();
}

std::string OlaSender::startedLine(std::uint32_t universeNumber, bool again, int rate) const {
  const std::string connected = again ? "reached olad again" : "connected to olad";
  if (reportedOutputs == 0U) return connected + ", but " + nowhereText(universeNumber);
  return connected + ": sending universe " + std::to_string(universeNumber) + rateText(rate);
}

std::string OlaSender::unreachableLine() const {
  return "olad is not reachable (is it running?); retrying";
}

std::string OlaSender::lostLine() const { return "lost the connection to olad; reconnecting"; }

std::optional<std::string> OlaSender::routeNews() {
  if (!patchCheck) return std::nullopt;
  const auto outputs = patchCheck->poll(kPatchInterval);
  if (!outputs || (reportedOutputs && (*reportedOutputs == 0) == (*outputs == 0))) {
    if (outputs) reportedOutputs = outputs;
    return std::nullopt;
  }
  const bool wasKnown = reportedOutputs.has_value();
  reportedOutputs = outputs;
  if (*outputs == 0) return nowhereText(universe);
  if (!wasKnown) return std::nullopt;  // the started line said "sending" already
  return "olad now has " + std::to_string(*outputs) + " output port" + (*outputs == 1 ? "" : "s") +
         " patched to universe " + std::to_string(universe) + ": the frames go out again";
}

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

std::string nowhereText(std::span<const std::uint32_t> universes) {
  return "olad has no output port patched to " + namedNumbers(universes, "universe", "universes") +
         ": the frames go nowhere (patch one with ola_patch or on olad's web page)";
}

// again: the universes had an output port earlier in the run, and their frames went out then.
std::string backText(std::span<const std::uint32_t> universes, unsigned outputs, bool again) {
  const std::string goOut = again ? ": the frames go out again" : ": the frames go out now";
  if (universes.size() > 1) {
    return "olad now has output ports patched to universes " + numbersText(universes) + goOut;
  }
  return "olad now has " + std::to_string(outputs) + " output port" + (outputs == 1 ? "" : "s") +
         " patched to universe " + numbersText(universes) + goOut;
}

}  // namespace

OlaSender::OlaSender(std::vector<std::uint32_t> universes)
    : universes(std::move(universes)), patchedBefore(this->universes.size(), false) {}

OlaSender::~OlaSender() = default;

bool OlaSender::connect() {
  ola::client::StreamingClient::Options clientOptions;
  clientOptions.auto_start = false;
  client = std::make_unique<ola::client::StreamingClient>(clientOptions);
  if (!client->Setup()) {
    client.reset();
    return false;
  }
  patchCheck = std::make_unique<OlaPatchCheck>(universes);
  reportedOutputs = patchCheck->setup() ? patchCheck->askAndWait(kFirstPatchAnswer) : std::nullopt;
  if (reportedOutputs) notePatched(*reportedOutputs);
  news.clear();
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

std::string OlaSender::startedLine(std::span<const std::uint32_t> numbers, bool again,
                                   int rate) const {
  const std::string connected = again ? "reached olad again" : "connected to olad";
  std::vector<std::uint32_t> nowhere;
  for (std::size_t i = 0; reportedOutputs && i < universes.size(); ++i) {
    if ((*reportedOutputs)[i] == 0) nowhere.push_back(universes[i]);
  }
  if (!nowhere.empty()) return connected + ", but " + nowhereText(nowhere);
  return connected + ": sending " + namedNumbers(numbers, "universe", "universes") + rateText(rate);
}

std::string OlaSender::unreachableLine() const {
  return "olad is not reachable (is it running?); retrying";
}

std::string OlaSender::lostLine() const { return "lost the connection to olad; reconnecting"; }

std::string OlaSender::routeNote() const {
  std::vector<std::uint32_t> nowhere;
  for (std::size_t i = 0; reportedOutputs && i < universes.size(); ++i) {
    if ((*reportedOutputs)[i] == 0) nowhere.push_back(universes[i]);
  }
  if (nowhere.empty()) return {};
  const char* whose = nowhere.size() == universes.size() ? "the frames"
                      : nowhere.size() == 1              ? "its frames"
                                                         : "their frames";
  return "no output port is patched to " + namedNumbers(nowhere, "universe", "universes") + ": " +
         whose + " go nowhere";
}

void OlaSender::notePatched(const OlaPatchCheck::Outputs& outputs) {
  for (std::size_t i = 0; i < universes.size(); ++i) {
    if (outputs[i] != 0) patchedBefore[i] = true;
  }
}

std::optional<std::string> OlaSender::routeNews() {
  if (patchCheck) {
    if (const auto outputs = patchCheck->poll(kPatchInterval)) notePatchChanges(*outputs);
  }
  if (news.empty()) return std::nullopt;
  std::string line = std::move(news.front());
  news.erase(news.begin());
  return line;
}

// A universe is news when it now leads nowhere, or leads somewhere again after it was said to
// lead nowhere; the started line has said where the others stand.
void OlaSender::notePatchChanges(const OlaPatchCheck::Outputs& outputs) {
  std::vector<std::uint32_t> nowhere;
  // The universes that lead somewhere now after they led nowhere: [0] for the first time in the
  // run, [1] again.
  std::vector<std::uint32_t> out[2];
  unsigned outOutputs[2] = {0, 0};
  for (std::size_t i = 0; i < universes.size(); ++i) {
    const bool wasNowhere = reportedOutputs && (*reportedOutputs)[i] == 0;
    if (outputs[i] == 0 && !wasNowhere) nowhere.push_back(universes[i]);
    if (outputs[i] != 0 && wasNowhere) {
      const int again = patchedBefore[i] ? 1 : 0;
      out[again].push_back(universes[i]);
      outOutputs[again] = outputs[i];
    }
  }
  reportedOutputs = outputs;
  notePatched(outputs);
  if (!nowhere.empty()) news.push_back(nowhereText(nowhere));
  for (const int again : {0, 1}) {
    if (!out[again].empty()) news.push_back(backText(out[again], outOutputs[again], again == 1));
  }
}

/*
 * Turns olad's universe list into a count of output ports for each watched universe. ask marks a
 * question pending; its reply runs universesArrived from inside RunOnce, on the calling thread,
 * and askAndWait and poll return what that left in answer. setup must have succeeded first:
 * without a connection both come back empty.
 */
#include "tools/dmxout/ola/ola_patch_check.h"

#include <ola/Callback.h>
#include <ola/client/ClientWrapper.h>
#include <ola/client/OlaClient.h>
#include <ola/io/SelectServer.h>

#include <vector>

namespace {

unsigned outputsOf(const std::vector<ola::client::OlaUniverse>& universes, std::uint32_t universe) {
  for (const ola::client::OlaUniverse& known : universes) {
    if (known.Id() == universe) return known.OutputPortCount();
  }
  return 0;  // olad does not even know the universe
}

}  // namespace

struct OlaPatchCheck::Connection {
  // false keeps OLA's client from starting an olad of its own.
  ola::client::OlaClientWrapper client{false};
};

OlaPatchCheck::OlaPatchCheck(std::vector<std::uint32_t> universes)
    : universes(std::move(universes)) {}

OlaPatchCheck::~OlaPatchCheck() = default;

bool OlaPatchCheck::setup() {
  wrapper = std::make_unique<Connection>();
  if (wrapper->client.Setup()) return true;
  wrapper.reset();
  return false;
}

void OlaPatchCheck::ask() {
  pending = true;
  askedAt = std::chrono::steady_clock::now();
  wrapper->client.GetClient()->FetchUniverseList(
      ola::NewSingleCallback(this, &OlaPatchCheck::universesArrived));
}

OlaPatchCheck::Answer OlaPatchCheck::askAndWait(std::chrono::milliseconds timeout,
                                                const std::atomic<bool>& abandon) {
  if (!wrapper) return {};
  answer.reset();
  ask();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pending && !abandon && std::chrono::steady_clock::now() < deadline) {
    // Waits 10 ms at most, so that abandon and the deadline are looked at again soon.
    wrapper->client.GetSelectServer()->RunOnce(ola::TimeInterval(0, 10000));
  }
  // An error reply counts as answered, without outputs. After a timeout pending stays set, and a
  // later poll can still take in the reply.
  return {!pending, answer};
}

std::optional<OlaPatchCheck::Outputs> OlaPatchCheck::poll(std::chrono::milliseconds interval) {
  if (!wrapper) return std::nullopt;
  if (!pending) {
    // Nothing can arrive before the next question: no look at the socket until then.
    if (std::chrono::steady_clock::now() - askedAt < interval) return std::nullopt;
    ask();
  }
  // Clears the answer already given, or the caller would take it for a new one.
  answer.reset();
  wrapper->client.GetSelectServer()->RunOnce(ola::TimeInterval(0, 0));
  return answer;
}

void OlaPatchCheck::universesArrived(const ola::client::Result& result,
                                     const std::vector<ola::client::OlaUniverse>& known) {
  // Cleared for an error too, or poll would never ask again.
  pending = false;
  if (!result.Success()) return;
  Outputs outputs;
  outputs.reserve(universes.size());
  for (const std::uint32_t universe : universes) outputs.push_back(outputsOf(known, universe));
  answer = std::move(outputs);
}

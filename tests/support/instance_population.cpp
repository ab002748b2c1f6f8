/*
 * Keeps a fixed set of instances alive and derives what each should hold from its generation
 * number, so a check recomputes the expected values instead of storing them. The constructor fills
 * the slots; each round then replaces one slot and checks another draw, which may hit the slot
 * just replaced. A fatal failure ends the loops.
 */
#include "tests/support/instance_population.h"

#include <gtest/gtest.h>

#include "bridge/dmx_frame.h"
#include "host/opcodes.h"
#include "tests/support/expected_display.h"

namespace {

VstInt32 channelOf(std::uint32_t generation) {
  return static_cast<VstInt32>(generation % kChannelCount);
}

// Generation 250 gives 0.25 and 1250 gives it again; the names still tell those two apart.
float levelOf(std::uint32_t generation) { return static_cast<float>(generation % 1000) / 1000.0F; }

std::string nameOf(std::uint32_t generation) { return "instance " + std::to_string(generation); }

}  // namespace

Population::Population(FixtureHost& host) : host(host) {
  // A failed ASSERT only leaves replace, so the loop has to ask for the failure itself.
  for (std::size_t slot = 0; slot < kAlive && !testing::Test::HasFatalFailure(); ++slot) {
    replace(slot);
  }
}

void Population::churn(int rounds) {
  for (int round = 0; round < rounds && !testing::Test::HasFatalFailure(); ++round) {
    ASSERT_NO_FATAL_FAILURE(replace(next() % kAlive));
    ASSERT_NO_FATAL_FAILURE(expectIntact(next() % kAlive));
    // Without this the recorded calls would pile up over the rounds.
    host.forgetCalls();
  }
}

// A small linear congruential sequence.
std::uint32_t Population::next() {
  state = state * 1664525U + 1013904223U;
  // The low bits of such a sequence repeat soonest, and % kAlive uses just the lowest three, so
  // the bottom eight are dropped.
  return state >> 8;
}

void Population::replace(std::size_t slot) {
  Member& member = members[slot];
  // Closes the old instance before its successor is created, so no more than kAlive exist at once.
  member.plugin.reset();
  member.plugin.emplace(Plugin::create());
  ASSERT_TRUE(*member.plugin);
  member.generation = ++generations;
  const Plugin& plugin = *member.plugin;
  plugin.setParameter(channelOf(member.generation), levelOf(member.generation));
  std::string name = nameOf(member.generation);
  plugin.dispatch(effSetProgramName, 0, 0, name.data());
  ASSERT_EQ(plugin.paramDisplay(channelOf(member.generation)),
            expectedDisplay(levelOf(member.generation)));
}

void Population::expectIntact(std::size_t slot) const {
  const Member& member = members[slot];
  const Plugin& plugin = *member.plugin;
  ASSERT_EQ(plugin.getParameter(channelOf(member.generation)), levelOf(member.generation));
  ASSERT_EQ(plugin.programName(), nameOf(member.generation));
}

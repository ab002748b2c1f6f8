// Hosts create and close instances by the thousand (a plug-in scan alone does) and keep several
// alive while they do; none of that may cost a mapping, a descriptor or heap memory, and no
// instance may lose its state to another.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "bridge/dmx_frame.h"
#include "host/opcodes.h"
#include "tests/bridge/linux/process_resources.h"
#include "tests/support/fixture_host.h"

namespace {

constexpr int kCycles = 10000;
// Sanitizer heaps keep freed memory in quarantine (AddressSanitizer's holds 256 MB, some 14,000
// instances) and map fresh memory until it is full; only then do they recycle. Counting starts
// after a warm-up longer than that, so what is counted is the plug-in, not a heap filling up.
constexpr int kWarmUpCycles = 20000;

// What the process holds that instances could leak.
struct Holdings {
  std::size_t mappings;
  std::size_t blockMappings;
  std::size_t descriptors;
  std::size_t heapBytes;
};

Holdings holdings() {
  return {mappingCount(), mappingCountOf(std::string("/dev/shm/") + kFrameMappingName),
          descriptorCount(), heapBytesInUse()};
}

void expectSameHoldings(const Holdings& after, const Holdings& before) {
  EXPECT_EQ(after.mappings, before.mappings);
  EXPECT_EQ(after.blockMappings, before.blockMappings);
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.heapBytes, before.heapBytes);
}

void createAndClose(FixtureHost& host, int cycles) {
  for (int cycle = 0; cycle < cycles; ++cycle) {
    Plugin plugin = Plugin::create();
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin.close(), 1);
    host.forgetCalls();
  }
}

TEST(FrameLeak, CreateCloseCyclesKeepMappingsDescriptorsAndHeapFlat) {
  FixtureHost host;
  ASSERT_EQ(Plugin::create().close(), 1);  // the first instance in the process maps the block
  ASSERT_GE(holdings().blockMappings, 1U);
  ASSERT_NO_FATAL_FAILURE(createAndClose(host, kWarmUpCycles));
  const Holdings before = holdings();

  ASSERT_NO_FATAL_FAILURE(createAndClose(host, kCycles));

  expectSameHoldings(holdings(), before);
}

// Several instances alive at once, one of them closed at random and replaced in every round. Each
// one carries a level, a display text and a program name of its own, so an instance that shared or
// reused another's memory would show it.
class Population {
 public:
  static constexpr std::size_t kAlive = 8;

  explicit Population(FixtureHost& host) : host(host) {
    for (std::size_t slot = 0; slot < kAlive; ++slot) replace(slot);
  }

  // Closes one instance, makes a new one in its place and checks another one's state.
  void churn(int rounds) {
    for (int round = 0; round < rounds; ++round) {
      replace(next() % kAlive);
      ASSERT_NO_FATAL_FAILURE(expectIntact(next() % kAlive));
      host.forgetCalls();
    }
  }

 private:
  struct Member {
    std::optional<Plugin> plugin;
    std::uint32_t generation = 0;
  };

  static VstInt32 channelOf(std::uint32_t generation) {
    return static_cast<VstInt32>(generation % kChannelCount);
  }
  static float levelOf(std::uint32_t generation) {
    return static_cast<float>(generation % 1000) / 1000.0F;
  }
  static std::string nameOf(std::uint32_t generation) {
    return "instance " + std::to_string(generation);
  }
  static std::string displayOf(std::uint32_t generation) {
    std::array<char, 16> text{};
    const auto dmx = static_cast<int>(static_cast<double>(levelOf(generation)) * 255.0);
    std::snprintf(text.data(), text.size(), "%7d", dmx);
    return text.data();
  }

  // A small linear congruential sequence: the same churn on every run.
  std::uint32_t next() {
    state = state * 1664525U + 1013904223U;
    return state >> 8;
  }

  void replace(std::size_t slot) {
    Member& member = members[slot];
    member.plugin.reset();
    member.plugin.emplace(Plugin::create());
    ASSERT_TRUE(*member.plugin);
    member.generation = ++generations;
    const Plugin& plugin = *member.plugin;
    plugin.setParameter(channelOf(member.generation), levelOf(member.generation));
    std::string name = nameOf(member.generation);
    plugin.dispatch(effSetProgramName, 0, 0, name.data());
    ASSERT_EQ(plugin.paramDisplay(channelOf(member.generation)), displayOf(member.generation));
  }

  void expectIntact(std::size_t slot) const {
    const Member& member = members[slot];
    const Plugin& plugin = *member.plugin;
    ASSERT_EQ(plugin.getParameter(channelOf(member.generation)), levelOf(member.generation));
    ASSERT_EQ(plugin.programName(), nameOf(member.generation));
  }

  FixtureHost& host;
  std::array<Member, kAlive> members;
  std::uint32_t generations = 0;
  std::uint32_t state = 12345U;
};

TEST(FrameLeak, ChurnWithSeveralInstancesAliveKeepsHoldingsFlatAndStatesApart) {
  FixtureHost host;
  Population population(host);
  ASSERT_GE(holdings().blockMappings, 1U);
  ASSERT_NO_FATAL_FAILURE(population.churn(kWarmUpCycles));
  const Holdings before = holdings();

  ASSERT_NO_FATAL_FAILURE(population.churn(kCycles));

  expectSameHoldings(holdings(), before);
}

}  // namespace

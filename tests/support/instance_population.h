#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/fixture_host.h"

// Several instances alive at once, as a host keeps them, one of them closed at random and
// replaced in every round. Each one carries a level, a display text and a program name of its
// own, so an instance that shared or reused another's memory would show it; a wrong answer is a
// test failure. The same churn on every run.
class Population {
 public:
  static constexpr std::size_t kAlive = 8;

  explicit Population(FixtureHost& host);

  // Closes one instance, makes a new one in its place and checks another one's state, rounds
  // times over.
  void churn(int rounds);

 private:
  struct Member {
    std::optional<Plugin> plugin;
    std::uint32_t generation = 0;
  };

  std::uint32_t next();
  void replace(std::size_t slot);
  void expectIntact(std::size_t slot) const;

  FixtureHost& host;
  std::array<Member, kAlive> members;
  std::uint32_t generations = 0;
  std::uint32_t state = 12345U;
};

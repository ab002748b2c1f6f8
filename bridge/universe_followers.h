#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

#include "bridge/block_follower.h"
#include "bridge/universe_blocks.h"

// The followers of every universe's block, and how many live instances sit on each universe.
// A follower maps nothing until it first looks, so a universe's block is made only once an
// instance publishes there. Universe 1's follower is the one given, the process's block that the
// view-driven plug-in publishes into too; the others are the set's own and follow the names of
// universe_blocks.h.
//
// Threads: block() and the counts are atomic or fixed, with no lock, no system call and no
// allocation, so the audio path and any host thread may use them at once. lookWhereUsed() is the
// watcher thread's tick: it makes the looks that are due on every universe some instance sits
// on, which maps a universe's block for the first time as well.
class UniverseFollowers {
 public:
  // Universe 1 publishes through first, which must outlive the set; the other universes'
  // followers are made with operations and clock.
  explicit UniverseFollowers(BlockFollower& first,
                             const BlockOperations& operations = kPlatformBlockOperations,
                             MillisecondClock clock = &coarseMilliseconds) noexcept;
  UniverseFollowers(const UniverseFollowers&) = delete;
  UniverseFollowers& operator=(const UniverseFollowers&) = delete;

  // The follower of universe, which must be 1 to kUniverseCount.
  [[nodiscard]] BlockFollower& block(unsigned universe) noexcept {
    return universe == kFirstUniverse ? first : others[universe - kFirstUniverse - 1];
  }

  // One instance more, or one fewer, on universe.
  void enter(unsigned universe) noexcept;
  void leave(unsigned universe) noexcept;
  [[nodiscard]] unsigned instancesOn(unsigned universe) const noexcept;

  // Looks, where a look is due, at the block of every universe with an instance on it.
  void lookWhereUsed() noexcept;

 private:
  using Others = std::array<BlockFollower, kUniverseCount - 1>;

  template <std::size_t... kIndex>
  static Others makeOthers(const BlockOperations& operations, MillisecondClock clock,
                           std::index_sequence<kIndex...> /*indices*/) noexcept {
    return {{BlockFollower(universeBlockName(kFirstUniverse + 1 + kIndex), operations, clock)...}};
  }

  std::atomic<unsigned>& seats(unsigned universe) noexcept { return instances[universe - 1]; }

  BlockFollower& first;
  Others others;
  std::array<std::atomic<unsigned>, kUniverseCount> instances{};
};

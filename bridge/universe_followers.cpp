#include "bridge/universe_followers.h"

UniverseFollowers::UniverseFollowers(BlockFollower& first, const BlockOperations& operations,
                                     MillisecondClock clock) noexcept
    : first(first),
      others(makeOthers(operations, clock, std::make_index_sequence<kUniverseCount - 1>{})) {}

// When one instance moves twice at once, on two threads, the second move may leave a universe
// before the first has entered it: that count wraps below zero for a moment and then settles on
// the true count.
void UniverseFollowers::enter(unsigned universe) noexcept {
  seats(universe).fetch_add(1, std::memory_order_relaxed);
}

void UniverseFollowers::leave(unsigned universe) noexcept {
  seats(universe).fetch_sub(1, std::memory_order_relaxed);
}

unsigned UniverseFollowers::instancesOn(unsigned universe) const noexcept {
  return instances[universe - 1].load(std::memory_order_relaxed);
}

void UniverseFollowers::lookWhereUsed() noexcept {
  for (unsigned universe = kFirstUniverse; universe <= kUniverseCount; ++universe) {
    if (instancesOn(universe) != 0) block(universe).lookAgainIfDue();
  }
}

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "bridge/block_follower.h"
#include "tests/support/set_clock.h"

// A stand-in for the platform layer of the shared block, for tests of a BlockFollower's decisions
// on the clock of set_clock.h: it hands out frames of its own memory as blocks, answers every
// look with the fate the test chose, and records what it was asked to do.
struct FakeBlockPlatform {
  std::atomic<int> opens{0};
  std::atomic<int> looks{0};
  std::atomic<int> failuresLeft{0};
  std::atomic<BlockFate> fate{BlockFate::carried};
  // Whether a new view may take an old one's place, as on POSIX.
  bool reusesAddresses = true;
  std::size_t nextMemory = 0;
  std::vector<void*> openedAt;
  std::vector<std::uint32_t*> retired;
  std::vector<std::uint32_t*> released;
  // Holds an opening until cleared, when a test needs one in progress.
  std::atomic<bool> holdOpening{false};

  // The frames handed out as blocks, in order.
  static std::uint32_t* memory(std::size_t index);

  // Clears every record and choice, and sets the clock back to 0.
  void reset();
};

extern FakeBlockPlatform fakePlatform;
extern const BlockOperations kFakeBlockOperations;

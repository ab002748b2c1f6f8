#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "bridge/coarse_clock.h"
#include "bridge/shared_frame.h"

// What a follower does to the system's shared memory: the platform layer of shared_frame.h, or
// stand-ins a test puts in its place.
struct BlockOperations {
  SharedFrameView (*open)(const char* name, void* at) noexcept;
  BlockFate (*look)(const char* name, const SharedFrameView& view) noexcept;
  void (*retire)(const SharedFrameView& view) noexcept;
  void (*release)(const SharedFrameView& view) noexcept;
};

inline constexpr BlockOperations kPlatformBlockOperations{&openSharedFrame, &lookAtSharedFrame,
                                                          &retireSharedFrame, &releaseSharedFrame};

using MillisecondClock = std::uint64_t (*)() noexcept;

// The view of whichever block carries a name now. Other programs may remove the block, replace it
// or shrink it while instances publish; the follower looks at the name again at most once a
// second and then maps the block that carries it (creating it when there is none), so every
// publication from then on reaches the block a DMX output program opens by that name. A follower
// that has no block (the name was taken, the block belongs to another user) tries again on the
// same schedule.
//
// Threads: view() is the publication's way in: atomic loads only, no system call, no lock, no
// wait, so it may run on an audio thread. A look is made by one thread at a time; a thread that
// finds another one looking goes on without waiting, with the view as it is. A view that has
// been replaced is never unmapped while a thread could still write into it: it is retired
// (retireSharedFrame) and its place may later take another view of a whole frame, so a late
// write either lands harmlessly or publishes a whole image into the new block, which is what a
// publication does anyway. Views are given back when the follower is destroyed, which for the
// process's follower is when the library is unloaded.
class BlockFollower {
 public:
  static constexpr std::uint64_t kLookPeriodMs = 1000;
  // How many views a follower can hold over its life where the platform cannot put a new view
  // in an old one's place (Windows); where it can (POSIX), two are enough for ever.
  static constexpr std::size_t kViewRecords = 16;

  // Follows the block called name, which must outlive the follower.
  explicit BlockFollower(const char* name,
                         const BlockOperations& operations = kPlatformBlockOperations,
                         MillisecondClock clock = &coarseMilliseconds) noexcept;
  // Publishes into fixed only and never looks for a block by name; tests stand in with it for a
  // block in a given state. fixed is not released.
  explicit BlockFollower(SharedFrameView fixed) noexcept;
  ~BlockFollower();
  BlockFollower(const BlockFollower&) = delete;
  BlockFollower& operator=(const BlockFollower&) = delete;

  // Where a publication goes now: an empty view when the follower holds no block.
  [[nodiscard]] SharedFrameView view() const noexcept;

  // Looks at the name again when a second has passed since the last look (one read of the
  // coarse clock when not). The display path calls it before each publication.
  void lookAgainIfDue() noexcept;
  // Looks at once when the follower holds no block; instance construction calls it, so a new
  // instance finds a block that has become free since without waiting for the schedule.
  void lookIfWithout() noexcept;

 private:
  struct ViewRecord {
    // What publications read: set before the record becomes current and, where a record is
    // used again, set to the same address and a whole frame's count again.
    std::atomic<std::uint32_t*> words{nullptr};
    std::atomic<std::size_t> wordCount{0};
    // The view as the platform handed it out; only the looking thread touches it.
    SharedFrameView view;
    bool used = false;
    std::uint64_t retiredAt = 0;
  };

  void lookAt(std::uint64_t now, bool onlyWhenDue) noexcept;
  void look() noexcept;
  void moveOn(ViewRecord* old) noexcept;
  void retire(ViewRecord& record) noexcept;
  ViewRecord* mapAnew(const ViewRecord* busy, bool& noRoom) noexcept;
  ViewRecord* retiredRecord(const ViewRecord* busy) noexcept;
  ViewRecord* unusedRecord(const ViewRecord* busy) noexcept;
  static void fill(ViewRecord& record, const SharedFrameView& view) noexcept;

  const char* const name;
  const BlockOperations operations;
  const MillisecondClock clock;
  std::array<ViewRecord, kViewRecords> records{};
  std::atomic<ViewRecord*> current{nullptr};
  std::atomic<std::uint64_t> nextLook{0};
  std::atomic<bool> looking{false};
  std::uint64_t retirements = 0;
};

#include "bridge/block_follower.h"

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "read on every display request");
static_assert(std::atomic<std::uint32_t*>::is_always_lock_free, "read on every publication");

namespace {

std::uint64_t neverLooks() noexcept { return 0; }

}  // namespace

BlockFollower::BlockFollower(const char* name, const BlockOperations& operations,
                             MillisecondClock clock) noexcept
    : name(name), operations(operations), clock(clock) {}

BlockFollower::BlockFollower(SharedFrameView fixed) noexcept
    : name(nullptr), operations{}, clock(&neverLooks) {
  if (fixed.words == nullptr) return;
  // Not marked as used: the follower did not map it and does not give it back.
  fill(records.front(), fixed);
  current.store(records.data(), std::memory_order_release);
}

BlockFollower::~BlockFollower() {
  current.store(nullptr, std::memory_order_release);
  for (ViewRecord& record : records) {
    if (record.used) operations.release(record.view);
  }
}

SharedFrameView BlockFollower::view() const noexcept {
  const ViewRecord* record = current.load(std::memory_order_acquire);
  if (record == nullptr) return {};
  SharedFrameView view;
  view.words = record->words.load(std::memory_order_relaxed);
  view.wordCount = record->wordCount.load(std::memory_order_relaxed);
  return view;
}

void BlockFollower::lookAgainIfDue() noexcept {
  if (name == nullptr) return;
  const std::uint64_t now = clock();
  if (now < nextLook.load(std::memory_order_relaxed)) return;
  lookAt(now, true);
}

void BlockFollower::lookIfWithout() noexcept {
  if (name == nullptr || current.load(std::memory_order_acquire) != nullptr) return;
  lookAt(clock(), false);
}

void BlockFollower::lookAt(std::uint64_t now, bool onlyWhenDue) noexcept {
  // One looking thread at a time; the others publish on with the view as it is.
  if (looking.exchange(true, std::memory_order_acquire)) return;
  // A thread that came in behind one that has just looked finds the next look not due yet.
  if (!onlyWhenDue || now >= nextLook.load(std::memory_order_relaxed)) {
    nextLook.store(now + kLookPeriodMs, std::memory_order_relaxed);
    look();
  }
  looking.store(false, std::memory_order_release);
}

void BlockFollower::look() noexcept {
  ViewRecord* held = current.load(std::memory_order_relaxed);
  if (held == nullptr) {
    bool noRoom = false;
    current.store(mapAnew(nullptr, noRoom), std::memory_order_release);
    return;
  }
  switch (operations.look(name, held->view)) {
    case BlockFate::carried: return;
    case BlockFate::foreign:
      current.store(nullptr, std::memory_order_release);
      retire(*held);
      return;
    case BlockFate::replaced:
    case BlockFate::shrunk: moveOn(held); return;
  }
}

// Maps whatever the name carries now (a shrunk block of this user comes back whole), publishes
// into it from here on, and retires the old view. With no record left to keep a new view in
// (Windows, after many replacements), the old view stays in use.
void BlockFollower::moveOn(ViewRecord* old) noexcept {
  bool noRoom = false;
  ViewRecord* next = mapAnew(old, noRoom);
  if (noRoom) return;
  current.store(next, std::memory_order_release);
  retire(*old);
}

void BlockFollower::retire(ViewRecord& record) noexcept {
  operations.retire(record.view);
  record.retiredAt = ++retirements;
}

// A new view of the block in a record other than busy; null when the name carries no block that
// can be had, or (noRoom) when there is no record left to keep the view in.
BlockFollower::ViewRecord* BlockFollower::mapAnew(const ViewRecord* busy, bool& noRoom) noexcept {
  ViewRecord* record = retiredRecord(busy);
  if (record == nullptr) record = unusedRecord(busy);
  noRoom = record == nullptr;
  if (noRoom) return nullptr;
  void* at = record->used ? record->view.words : nullptr;
  const SharedFrameView fresh = operations.open(name, at);
  if (fresh.words == nullptr) return nullptr;
  if (record->used && fresh.words != record->view.words) {
    // The platform put the view elsewhere: the record keeps the old address, which a late
    // write may still reach, and the view needs a record never used before.
    record = unusedRecord(busy);
    if (record == nullptr) {
      operations.release(fresh);
      noRoom = true;
      return nullptr;
    }
  }
  fill(*record, fresh);
  record->used = true;
  return record;
}

// The record other than busy whose view was retired longest ago; null when there is none.
BlockFollower::ViewRecord* BlockFollower::retiredRecord(const ViewRecord* busy) noexcept {
  ViewRecord* oldest = nullptr;
  for (ViewRecord& record : records) {
    if (!record.used || &record == busy || &record == current.load(std::memory_order_relaxed)) {
      continue;
    }
    if (oldest == nullptr || record.retiredAt < oldest->retiredAt) oldest = &record;
  }
  return oldest;
}

BlockFollower::ViewRecord* BlockFollower::unusedRecord(const ViewRecord* busy) noexcept {
  for (ViewRecord& record : records) {
    if (!record.used && &record != busy && &record != current.load(std::memory_order_relaxed)) {
      return &record;
    }
  }
  return nullptr;
}

void BlockFollower::fill(ViewRecord& record, const SharedFrameView& view) noexcept {
  record.view = view;
  record.words.store(view.words, std::memory_order_relaxed);
  record.wordCount.store(view.wordCount, std::memory_order_relaxed);
}

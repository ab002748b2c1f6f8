#pragma once

#include <mutex>

#include "bridge/shared_frame.h"

// One mapping of the shared block for the whole process. Hosts create and close instances by the
// thousand (a plug-in scan alone does), so the instances share this mapping instead of each
// mapping the block anew: the process holds one view of the block, opened by the first
// construction that succeeds and kept until the process ends, so the block and its last frame
// stay even after every instance has been closed.
//
// A failed attempt is not remembered: the next construction tries again. An instance keeps the
// view it was given at construction, so one made while the block could not be had publishes
// nothing for its whole life.
class SharedFrameSlot {
 public:
  using Opener = SharedFrameView (*)() noexcept;

  explicit SharedFrameSlot(Opener opener) noexcept : opener(opener) {}
  SharedFrameSlot(const SharedFrameSlot&) = delete;
  SharedFrameSlot& operator=(const SharedFrameSlot&) = delete;

  // The view the slot holds, opening it first when it holds none. Safe to call from several
  // threads at once: the block is opened at most once while the slot holds a view.
  SharedFrameView view() noexcept;

 private:
  Opener opener;
  std::mutex guard;
  SharedFrameView held;
};

// The process's view of the block named kFrameMappingName, through the slot above.
SharedFrameView processFrameView() noexcept;

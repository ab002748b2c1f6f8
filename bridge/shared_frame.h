#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/dmx_frame.h"

// The writable view of a named shared block, as the platform layer hands it out. words is null
// when the block could not be created, opened or mapped; wordCount is the number of whole 32-bit
// words of the block that may be written (at most kFrameWords), so a smaller block made by
// another program is never written past its end.
struct SharedFrameView {
  std::uint32_t* words = nullptr;
  std::size_t wordCount = 0;
  // Which object the view maps, in the platform's own terms (POSIX: device and inode number;
  // Windows: the mapping handle), so that a later look can tell whether the name still
  // carries it.
  std::uint64_t object[2] = {0, 0};
  // The POSIX layer's fault guard of the view (shrink_guard.h); -1 for none.
  int guard = -1;
};

// What became of the block a view maps, as lookAtSharedFrame finds it.
enum class BlockFate {
  carried,   // the name still carries it, whole (or the platform cannot tell otherwise)
  replaced,  // the name carries another object now, or none
  shrunk,    // it is smaller than the view now (POSIX), and some of the view no longer maps it
  foreign,   // it belongs to another user now (POSIX): it is left alone and not written
};

// The four operations below are implemented once per platform.

// Opens the block called name (kFrameMappingName in the plug-in; tests use names of their own),
// creating it at kFrameBytes when it does not exist, and maps it readable and writable.
// POSIX: a block of this user that is smaller than a frame is grown to kFrameBytes first (growing
// harms no reader's mapping), one of another user is refused, and the view always spans a whole
// frame, guarded against the object shrinking later; at, when not null, is where an earlier view
// of the caller's lies (retired), and the new view takes its place. Windows: at is ignored, the
// block keeps the size it was made with and its pages are committed before anything is written.
// Never fails loudly: a block that cannot be had gives an empty view and leaves nothing open
// behind.
SharedFrameView openSharedFrame(const char* name, void* at = nullptr) noexcept;

// Whether the name still carries the block that view maps. Takes a system call or two, so the
// caller looks only now and then.
BlockFate lookAtSharedFrame(const char* name, const SharedFrameView& view) noexcept;

// Puts a view out of use while a host thread may still be writing into it: POSIX lets go of the
// object (anonymous memory takes the view's place, so a late write lands harmlessly, and the
// address stays reserved for a later view); Windows keeps the view mapped as it is.
void retireSharedFrame(const SharedFrameView& view) noexcept;

// Gives a view back for good, once nothing can write into it any more (the library is being
// unloaded). The block, its name and its last frame stay: POSIX never removes the object, and
// on Windows the mapping handle stays open, since the name lives only while a handle does.
void releaseSharedFrame(const SharedFrameView& view) noexcept;

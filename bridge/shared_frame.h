#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/dmx_frame.h"

// The writable view of a named shared block, as the platform layer hands it out. words is null
// when the block could not be created, opened or mapped; wordCount is the number of whole 32-bit
// words the block really has (at most kFrameWords), so a smaller block made by another program
// is never written past its end.
struct SharedFrameView {
  std::uint32_t* words = nullptr;
  std::size_t wordCount = 0;
};

// Opens the block called name (kFrameMappingName in the plug-in; tests use names of their own),
// creating it at kFrameBytes when it does not exist, and maps the whole of it readable and
// writable. Each call makes a new mapping, and nothing ever releases it: the caller keeps it for
// the life of the process. Never fails loudly: a block that cannot be had gives an empty view
// and leaves nothing open behind. Implemented once per platform.
SharedFrameView openSharedFrame(const char* name) noexcept;

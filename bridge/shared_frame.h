#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/dmx_frame.h"

// The writable view of the named shared block, as the platform layer hands it out. words is
// null when the block could not be created, opened or mapped; wordCount is the number of whole
// 32-bit words the block really has (at most kFrameWords), so a smaller block made by another
// program is never written past its end.
struct SharedFrameView {
  std::uint32_t* words = nullptr;
  std::size_t wordCount = 0;
};

// Opens (creating it when absent) the block named kFrameMappingName and maps it. Never fails
// loudly: a block that cannot be had gives an empty view. Implemented once per platform.
SharedFrameView openSharedFrame() noexcept;

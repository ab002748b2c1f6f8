#include "bridge/shared_frame.h"

// Placeholder until the POSIX shared-memory layer lands: no block, so nothing is published.
SharedFrameView openSharedFrame() noexcept { return {}; }

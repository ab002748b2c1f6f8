#pragma once

#include <cstdint>
#include <vector>

#include "bridge/shared_frame.h"

// A host session that touches every channel of one instance, for tests that put the instance on
// a block the platform handed out in some odd state (too small, refused, missing).
//
// The instance publishes into view. Through its record only, as a host would, every channel
// gets a level of its own and is asked for its name, label and display text, and its level is
// read back; a wrong answer is a test failure. Answers the frame the instance published last, as
// 32-bit words, so the caller can compare the block with it.
std::vector<std::uint32_t> driveEveryChannel(const SharedFrameView& view);

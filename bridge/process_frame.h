#pragma once

#include "bridge/block_follower.h"
#include "bridge/universe_followers.h"

// The process's follower of the block named kFrameMappingName, which every instance made through
// the plug-in entry publishes into. Hosts create and close instances by the thousand (a plug-in
// scan alone does), so the instances share it instead of each mapping the block anew. It is made
// on first use, so loading the library runs nothing of it, and destroyed when the library is
// unloaded, which gives its views back; the block and its last frame stay.
BlockFollower& processBlock() noexcept;

// Where publications go now, opening the block first when the process holds none.
SharedFrameView processFrameView() noexcept;

// The process's followers of every universe's block, which live instances publish into:
// universe 1's is processBlock(). Made on first use and destroyed at unload as processBlock() is,
// and before it.
UniverseFollowers& processUniverses() noexcept;

#include "bridge/process_frame.h"

BlockFollower& processBlock() noexcept {
  // The language makes the first use thread-safe.
  static BlockFollower block(kFrameMappingName);
  return block;
}

SharedFrameView processFrameView() noexcept {
  BlockFollower& block = processBlock();
  block.lookIfWithout();
  return block.view();
}

UniverseFollowers& processUniverses() noexcept {
  // Made after processBlock(), so it is destroyed first.
  static UniverseFollowers universes(processBlock());
  return universes;
}

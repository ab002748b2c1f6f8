#include "bridge/process_frame.h"

SharedFrameView SharedFrameSlot::view() noexcept {
  // Only construction comes here; the lock never touches a display request or the audio path.
  const std::lock_guard<std::mutex> lock(guard);
  if (held.words == nullptr) held = opener();
  return held;
}

namespace {

SharedFrameView openFrameBlock() noexcept { return openSharedFrame(kFrameMappingName); }

}  // namespace

SharedFrameView processFrameView() noexcept {
  // Made on first use (the language makes that thread-safe), so loading the library runs
  // nothing of it.
  static SharedFrameSlot slot(&openFrameBlock);
  return slot.view();
}

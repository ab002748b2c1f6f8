/*
 * Implements the four block operations on one global record, where a test sets its choices and
 * reads what was asked. An opening counts itself, waits while it is held, then fails or hands out
 * a frame. Looks only count and answer the chosen fate; retiring and releasing only note the
 * address, so the memory stays readable afterwards.
 */
#include "tests/support/fake_block_platform.h"

#include <thread>

FakeBlockPlatform fakePlatform;

namespace {

std::array<std::array<std::uint32_t, kFrameWords>, 40> frames{};

SharedFrameView fakeOpen(const char* /*name*/, void* at) noexcept {
  // Counted before the wait, so a test can tell from opens that a held opening has begun.
  ++fakePlatform.opens;
  while (fakePlatform.holdOpening) std::this_thread::yield();
  // Noted before the failure check: a refused opening leaves its address here too.
  fakePlatform.openedAt.push_back(at);
  if (fakePlatform.failuresLeft > 0) {
    --fakePlatform.failuresLeft;
    return {};
  }
  SharedFrameView view;
  view.words = at != nullptr && fakePlatform.reusesAddresses
                   ? static_cast<std::uint32_t*>(at)
                   : FakeBlockPlatform::memory(fakePlatform.nextMemory++);
  view.wordCount = kFrameWords;
  return view;
}

BlockFate fakeLook(const char* /*name*/, const SharedFrameView& /*view*/) noexcept {
  ++fakePlatform.looks;
  return fakePlatform.fate;
}

void fakeRetire(const SharedFrameView& view) noexcept {
  fakePlatform.retired.push_back(view.words);
}

void fakeRelease(const SharedFrameView& view) noexcept {
  fakePlatform.released.push_back(view.words);
}

}  // namespace

const BlockOperations kFakeBlockOperations{&fakeOpen, &fakeLook, &fakeRetire, &fakeRelease};

std::uint32_t* FakeBlockPlatform::memory(std::size_t index) {
  // Wraps round after 40 frames, so index 41 is frame 1 again.
  return frames[index % frames.size()].data();
}

// The words in frames keep their contents; a test that needs zeros has to write them.
void FakeBlockPlatform::reset() {
  setClockNow = 0;
  opens = 0;
  looks = 0;
  failuresLeft = 0;
  fate = BlockFate::carried;
  reusesAddresses = true;
  nextMemory = 0;
  openedAt.clear();
  retired.clear();
  released.clear();
  holdOpening = false;
}

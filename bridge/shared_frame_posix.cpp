#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/shared_frame.h"
#include "bridge/shm_names.h"
#include "bridge/shrink_guard.h"

// POSIX shared memory. The object is never unlinked: the block and its last frame outlive every
// instance and every process that wrote it. Another program may shrink, remove or replace it at
// any moment; the view is guarded against the first (shrink_guard.h), and lookAtSharedFrame
// notices all three.

namespace {

// Every view spans a whole frame, so it can take the place of any other.
constexpr std::size_t kViewBytes = kFrameBytes;

// Makes the object usable: false for one of another user, which is refused before anything
// touches it; an object of this user smaller than a frame (an empty one just made, or one another
// program made or shrank) is grown to a frame.
bool makeWhole(int fd, struct stat& info) noexcept {
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) return false;
  if (info.st_size >= static_cast<off_t>(kFrameBytes)) return true;
  return ftruncate(fd, static_cast<off_t>(kFrameBytes)) == 0;
}

SharedFrameView mapWhole(int fd, void* at) noexcept {
  struct stat info {};
  if (!makeWhole(fd, info)) return {};
  const int placement = at != nullptr ? MAP_FIXED : 0;
  void* base = mmap(at, kViewBytes, PROT_READ | PROT_WRITE, MAP_SHARED | placement, fd, 0);
  if (base == MAP_FAILED) {
    // A failed fixed mapping may have taken the old one away: keep the address reserved.
    if (at != nullptr) retireSharedFrame({static_cast<std::uint32_t*>(at), 0});
    return {};
  }
  const int guard = guardMapping(base, kViewBytes);
  if (guard < 0) {
    munmap(base, kViewBytes);
    return {};
  }
  SharedFrameView view;
  view.words = static_cast<std::uint32_t*>(base);
  view.wordCount = kFrameWords;
  shmObjectOf(info, view.object);
  view.guard = guard;
  return view;
}

}  // namespace

SharedFrameView openSharedFrame(const char* name, void* at) noexcept {
  ShmPath path;
  if (!shmObjectName(name, path)) return {};
  const int fd = shm_open(path, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return {};
  const SharedFrameView view = mapWhole(fd, at);
  // The mapping keeps the object; the descriptor is not needed any more.
  close(fd);
  return view;
}

BlockFate lookAtSharedFrame(const char* name, const SharedFrameView& view) noexcept {
  keepGuardChained();
  struct stat info {};
  switch (lookAtShmName(name, view.object, info)) {
    case ShmNameNow::unknown: return BlockFate::carried;
    case ShmNameNow::noObject:
    case ShmNameNow::otherObject: return BlockFate::replaced;
    case ShmNameNow::sameObject: break;
  }
  if (info.st_uid != geteuid()) return BlockFate::foreign;
  const bool wholeView = info.st_size >= static_cast<off_t>(view.wordCount * 4);
  return wholeView && !mappingBroken(view.guard) ? BlockFate::carried : BlockFate::shrunk;
}

void retireSharedFrame(const SharedFrameView& view) noexcept {
  if (view.words == nullptr) return;
  // Over the view in one step, so the address is never unmapped in between.
  (void)mmap(view.words, kViewBytes, PROT_READ | PROT_WRITE,
             MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

void releaseSharedFrame(const SharedFrameView& view) noexcept {
  if (view.words == nullptr) return;
  munmap(view.words, kViewBytes);
  unguardMapping(view.guard);
}

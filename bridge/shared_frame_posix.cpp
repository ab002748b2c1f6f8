#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "bridge/shared_frame.h"

// POSIX shared memory. The object is never unlinked: the block and its last frame outlive every
// instance and every process that wrote it.

namespace {

// "/" followed by name, as shm_open wants it; false when the name does not fit.
bool objectPath(const char* name, char (&path)[256]) noexcept {
  const std::size_t length = strnlen(name, sizeof path);
  if (length + 2 > sizeof path) return false;
  path[0] = '/';
  std::memcpy(path + 1, name, length + 1);
  return true;
}

// The size the block has, making a new (empty) object kFrameBytes long; -1 when the object
// cannot be used. An object of another user is refused before anything touches it: its owner
// could shrink it under the mapping, and a write past the end of a truncated mapping kills the
// host with SIGBUS.
off_t usableSize(int fd) noexcept {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) return -1;
  if (info.st_size != 0) return info.st_size;
  if (ftruncate(fd, static_cast<off_t>(kFrameBytes)) != 0) return -1;
  return static_cast<off_t>(kFrameBytes);
}

SharedFrameView mapWhole(int fd) noexcept {
  const off_t size = usableSize(fd);
  if (size <= 0) return {};
  const auto bytes = static_cast<std::size_t>(size);
  void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return {};
  return {static_cast<std::uint32_t*>(base), std::min(bytes / 4, kFrameWords)};
}

}  // namespace

SharedFrameView openSharedFrame(const char* name) noexcept {
  char path[256];
  if (!objectPath(name, path)) return {};
  const int fd = shm_open(path, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return {};
  const SharedFrameView view = mapWhole(fd);
  // The mapping keeps the object; the descriptor is not needed any more.
  close(fd);
  return view;
}

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bridge/dmx_frame.h"
#include "bridge/shm_names.h"
#include "bridge/shrink_guard.h"
#include "tools/dmxframe/read_only_block.h"

namespace {

ReadOnlyBlock unreadable(int error) noexcept {
  ReadOnlyBlock block;
  block.status = BlockStatus::unreadable;
  block.error = error;
  return block;
}

// Maps the first mappedBytes of the object, guarded: another program may shrink it later, and a
// read past its new end must not kill the reader.
bool mapGuarded(int fd, ReadOnlyBlock& block) noexcept {
  if (block.mappedBytes == 0) return true;
  void* base = mmap(nullptr, block.mappedBytes, PROT_READ, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return false;
  block.guard = guardMapping(base, block.mappedBytes);
  if (block.guard < 0) {
    munmap(base, block.mappedBytes);
    errno = ENOMEM;
    return false;
  }
  block.words = static_cast<const std::uint32_t*>(base);
  return true;
}

}  // namespace

ReadOnlyBlock openReadOnlyBlock(const char* name) noexcept {
  ShmPath path;
  if (!shmObjectName(name, path)) return unreadable(ENAMETOOLONG);

  const int fd = shm_open(path, O_RDONLY, 0);
  if (fd < 0) return errno == ENOENT ? ReadOnlyBlock{} : unreadable(errno);
  struct stat info {};
  ReadOnlyBlock block;
  if (fstat(fd, &info) == 0) {
    block.status = BlockStatus::open;
    block.bytes = static_cast<std::size_t>(info.st_size);
    block.mappedBytes = std::min(block.bytes, kFrameBytes);
    shmObjectOf(info, block.object);
  }
  if (block.status != BlockStatus::open || !mapGuarded(fd, block)) {
    const int error = errno;
    close(fd);
    return unreadable(error);
  }
  close(fd);
  return block;
}

void closeReadOnlyBlock(ReadOnlyBlock& block) noexcept {
  if (block.words != nullptr) {
    munmap(const_cast<std::uint32_t*>(block.words), block.mappedBytes);
    unguardMapping(block.guard);
  }
  block = ReadOnlyBlock{};
}

NameNow lookAtReadOnlyBlock(const char* name, const ReadOnlyBlock& block) noexcept {
  struct stat info {};
  switch (lookAtShmName(name, block.object, info)) {
    case ShmNameNow::unknown: return NameNow::same;
    case ShmNameNow::noObject: return NameNow::missing;
    case ShmNameNow::otherObject: return NameNow::replaced;
    case ShmNameNow::sameObject: break;
  }
  const bool sameSize = static_cast<std::size_t>(info.st_size) == block.bytes;
  return sameSize && !mappingBroken(block.guard) ? NameNow::same : NameNow::resized;
}

std::string describeSystemError(int error) { return std::strerror(error); }

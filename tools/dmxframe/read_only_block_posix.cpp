#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bridge/dmx_frame.h"
#include "tools/dmxframe/read_only_block.h"

namespace {

ReadOnlyBlock unreadable(int error) noexcept {
  ReadOnlyBlock block;
  block.status = BlockStatus::unreadable;
  block.error = error;
  return block;
}

}  // namespace

ReadOnlyBlock openReadOnlyBlock(const char* name) noexcept {
  char path[256];
  const std::size_t length = strnlen(name, sizeof path);
  if (length + 2 > sizeof path) return unreadable(ENAMETOOLONG);
  path[0] = '/';
  std::memcpy(path + 1, name, length + 1);

  const int fd = shm_open(path, O_RDONLY, 0);
  if (fd < 0) return errno == ENOENT ? ReadOnlyBlock{} : unreadable(errno);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return unreadable(error);
  }
  ReadOnlyBlock block;
  block.status = BlockStatus::open;
  block.bytes = static_cast<std::size_t>(info.st_size);
  block.mappedBytes = std::min(block.bytes, kFrameBytes);
  if (block.mappedBytes != 0) {
    void* base = mmap(nullptr, block.mappedBytes, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
      const int error = errno;
      close(fd);
      return unreadable(error);
    }
    block.words = static_cast<const std::uint32_t*>(base);
  }
  close(fd);
  return block;
}

void closeReadOnlyBlock(ReadOnlyBlock& block) noexcept {
  if (block.words != nullptr) {
    munmap(const_cast<std::uint32_t*>(block.words), block.mappedBytes);
  }
  block = ReadOnlyBlock{};
}

std::string describeSystemError(int error) { return std::strerror(error); }

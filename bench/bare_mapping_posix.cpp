/*
 * Reaches the block through POSIX shared memory; the returned struct is all that links a mapping
 * to its later release.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "bench/bare_mapping.h"
#include "bridge/dmx_frame.h"

BareMapping mapBlockDirectly(const char* name) noexcept {
  char path[64] = "/";
  // One slash, at most 62 characters of name and the terminator fill the 64 bytes; a longer name
  // is cut.
  std::strncat(path, name, sizeof path - 2);
  const int fd = shm_open(path, O_RDWR, 0);
  if (fd < 0) return {};
  void* base = mmap(nullptr, kFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid without its descriptor.
  close(fd);
  if (base == MAP_FAILED) return {};
  return {base, kFrameBytes};
}

void releaseBareMapping(BareMapping& mapping) noexcept {
  if (mapping.base != nullptr) munmap(mapping.base, mapping.bytes);
  mapping = {};
}

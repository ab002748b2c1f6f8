#pragma once

#include <cstddef>
#include <cstring>

// The two names a POSIX shared-memory object goes by on Linux: "/" + name for shm_open, and the
// file under /dev/shm where the C library keeps it, whose status can be read whatever the
// object's permissions say. POSIX only.

using ShmPath = char[256];

// prefix + name into path; false when it does not fit.
inline bool joinShmPath(const char* prefix, const char* name, ShmPath& path) noexcept {
  const std::size_t prefixLength = std::strlen(prefix);
  const std::size_t length = strnlen(name, sizeof path);
  if (prefixLength + length + 1 > sizeof path) return false;
  std::memcpy(path, prefix, prefixLength);
  std::memcpy(path + prefixLength, name, length + 1);
  return true;
}

inline bool shmObjectName(const char* name, ShmPath& path) noexcept {
  return joinShmPath("/", name, path);
}

inline bool shmFilePath(const char* name, ShmPath& path) noexcept {
  return joinShmPath("/dev/shm/", name, path);
}

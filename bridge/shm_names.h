#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The two names a POSIX shared-memory object goes by on Linux: "/" + name for shm_open, and the
// file under /dev/shm where the C library keeps it, whose status can be read whatever the
// object's permissions say; and how a program that maps the object tells, later, whether the
// name still carries it. POSIX only.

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

// The object a status describes, as device and inode number: what a mapping keeps to tell later
// whether the name still carries its object.
inline void shmObjectOf(const struct stat& info, std::uint64_t (&object)[2]) noexcept {
  object[0] = static_cast<std::uint64_t>(info.st_dev);
  object[1] = static_cast<std::uint64_t>(info.st_ino);
}

// What the name carries now, compared with object (from shmObjectOf).
enum class ShmNameNow {
  sameObject,   // object; info holds its status now
  otherObject,  // another object
  noObject,     // nothing: the object was removed
  unknown,      // the status could not be read for another reason
};

inline ShmNameNow lookAtShmName(const char* name, const std::uint64_t (&object)[2],
                                struct stat& info) noexcept {
  ShmPath path;
  if (!shmFilePath(name, path)) return ShmNameNow::unknown;
  if (stat(path, &info) != 0) return errno == ENOENT ? ShmNameNow::noObject : ShmNameNow::unknown;
  std::uint64_t now[2];
  shmObjectOf(info, now);
  return now[0] == object[0] && now[1] == object[1] ? ShmNameNow::sameObject
                                                    : ShmNameNow::otherObject;
}

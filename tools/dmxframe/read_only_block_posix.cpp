#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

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

ForeignObject::Kind kindOf(mode_t mode) noexcept {
  using Kind = ForeignObject::Kind;
  if (S_ISFIFO(mode)) return Kind::fifo;
  if (S_ISDIR(mode)) return Kind::directory;
  if (S_ISLNK(mode)) return Kind::symbolicLink;
  if (S_ISSOCK(mode)) return Kind::socket;
  if (S_ISCHR(mode)) return Kind::characterDevice;
  if (S_ISBLK(mode)) return Kind::blockDevice;
  return Kind::other;
}

ReadOnlyBlock foreign(const struct stat& info) noexcept {
  ReadOnlyBlock block;
  block.status = BlockStatus::foreign;
  block.foreign = {kindOf(info.st_mode), static_cast<std::uint32_t>(info.st_uid)};
  return block;
}

// What the name carries when it cannot be opened at all (a symbolic link, a socket): foreign
// when its own status says it is no regular file, else unreadable with error.
ReadOnlyBlock notOpened(const char* name, int error) noexcept {
  ShmPath file;
  struct stat info {};
  if (shmFilePath(name, file) && lstat(file, &info) == 0 && !S_ISREG(info.st_mode)) {
    return foreign(info);
  }
  return unreadable(error);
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

  // Shared memory is a regular file under /dev/shm, but anyone may put something else there: a
  // FIFO would hold a blocking open until a writer came, so the open does not block, and it
  // follows no link. What it opened is looked at before anything is mapped.
  const int fd = shm_open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0);
  if (fd < 0) return errno == ENOENT ? ReadOnlyBlock{} : notOpened(name, errno);
  struct stat info {};
  ReadOnlyBlock block;
  if (fstat(fd, &info) != 0) {
    block = unreadable(errno);
  } else if (!S_ISREG(info.st_mode)) {
    block = foreign(info);
  } else {
    block.status = BlockStatus::open;
    block.bytes = static_cast<std::size_t>(info.st_size);
    block.mappedBytes = std::min(block.bytes, kFrameBytes);
    shmObjectOf(info, block.object);
    if (!mapGuarded(fd, block)) block = unreadable(errno);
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

std::string describeForeignObject(const ForeignObject& object) {
  using Kind = ForeignObject::Kind;
  static constexpr std::pair<Kind, const char*> kKinds[] = {
      {Kind::fifo, "a FIFO (named pipe)"},           {Kind::directory, "a directory"},
      {Kind::symbolicLink, "a symbolic link"},       {Kind::socket, "a socket"},
      {Kind::characterDevice, "a character device"}, {Kind::blockDevice, "a block device"},
      {Kind::other, "a file of an unknown kind"},
  };
  const auto* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const auto& known) { return known.first == object.kind; });
  const std::string uid = "uid " + std::to_string(object.owner);
  std::string owner = uid;
  passwd account{};
  passwd* found = nullptr;
  std::array<char, 4096> strings{};
  if (getpwuid_r(object.owner, &account, strings.data(), strings.size(), &found) == 0 &&
      found != nullptr) {
    owner = "user " + std::string(found->pw_name) + " (" + uid + ")";
  }
  return std::string(kind != std::end(kKinds) ? kind->second : "an object") + " of " + owner;
}

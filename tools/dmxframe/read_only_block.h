#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Read-only access to a named shared block, as a reader on the far side of the plug-in sees it.
// It opens an existing block only and never creates one. Implemented once per platform.

enum class BlockStatus {
  open,        // the block exists and its start is mapped
  missing,     // no block of that name exists
  unreadable,  // a block exists but cannot be opened or mapped; error says why
  foreign,     // the name carries something that is no shared memory; foreign says what
};

// What carries the name instead of a block (POSIX: anything but a regular file, such as a FIFO
// that another user made, which would hold an ordinary open until a writer came).
struct ForeignObject {
  enum class Kind { fifo, directory, symbolicLink, socket, characterDevice, blockDevice, other };
  Kind kind = Kind::other;
  std::uint32_t owner = 0;  // the user id of its owner
};

struct ReadOnlyBlock {
  BlockStatus status = BlockStatus::missing;
  // The block's first min(bytes, kFrameBytes) bytes; null when nothing is mapped.
  const std::uint32_t* words = nullptr;
  // The size of the block as the system reports it (whole pages on Windows).
  std::size_t bytes = 0;
  // The system's error code when the block is unreadable.
  int error = 0;
  // What carries the name when the status is foreign.
  ForeignObject foreign{};
  // What the platform needs to release the block again.
  std::size_t mappedBytes = 0;
  void* handle = nullptr;
  // POSIX: which object is mapped (device and inode number), and the mapping's guard against
  // the object shrinking under it (-1: none).
  std::uint64_t object[2] = {0, 0};
  int guard = -1;
};

ReadOnlyBlock openReadOnlyBlock(const char* name) noexcept;
void closeReadOnlyBlock(ReadOnlyBlock& block) noexcept;

// What the name carries now, compared with an open block.
enum class NameNow {
  same,      // the block, as large as when it was opened (or the platform cannot tell otherwise)
  resized,   // the block, but smaller or larger now: what is mapped is no longer what it holds
  replaced,  // another object
  missing,   // nothing: the block was removed
};

// Takes a system call, so a reader looks only now and then. Windows: always same, as a section
// never changes its size and the reader's own handle keeps the name to it.
NameNow lookAtReadOnlyBlock(const char* name, const ReadOnlyBlock& block) noexcept;

// The system's text for an error code of ReadOnlyBlock::error.
std::string describeSystemError(int error);
// The object and its owner, for a line to the user: "a FIFO (named pipe) of user nobody (uid
// 65534)".
std::string describeForeignObject(const ForeignObject& object);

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
};

struct ReadOnlyBlock {
  BlockStatus status = BlockStatus::missing;
  // The block's first min(bytes, kFrameBytes) bytes; null when nothing is mapped.
  const std::uint32_t* words = nullptr;
  // The size of the block as the system reports it (whole pages on Windows).
  std::size_t bytes = 0;
  // The system's error code when the block is unreadable.
  int error = 0;
  // What the platform needs to release the block again.
  std::size_t mappedBytes = 0;
  void* handle = nullptr;
};

ReadOnlyBlock openReadOnlyBlock(const char* name) noexcept;
void closeReadOnlyBlock(ReadOnlyBlock& block) noexcept;

// The system's text for an error code of ReadOnlyBlock::error.
std::string describeSystemError(int error);

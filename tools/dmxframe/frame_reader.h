#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/dmx_frame.h"
#include "tools/dmxframe/block_change.h"
#include "tools/dmxframe/read_only_block.h"

// Reads the DmxFrame in a named shared block, read-only, while a plug-in may be writing it.
// Every value is read as one whole 32-bit word, so no entry is ever seen half written. A block
// smaller than a frame is read as far as it goes; one that another program shrinks while it is
// read reads as 0 past its new end and never kills the reader.
class FrameReader {
 public:
  // Opens the block called name, which must outlive the reader; it is never created.
  explicit FrameReader(const char* name = kFrameMappingName) noexcept;
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  [[nodiscard]] BlockStatus status() const noexcept { return block.status; }
  // The system's error code when the block is unreadable.
  [[nodiscard]] int error() const noexcept { return block.error; }
  // What carries the name when the status is foreign.
  [[nodiscard]] const ForeignObject& foreignObject() const noexcept { return block.foreign; }
  // The size of the block in bytes as the system reports it (whole pages on Windows), and how
  // many bytes of a frame it holds: the same, but at most kFrameBytes.
  [[nodiscard]] std::size_t blockBytes() const noexcept { return block.bytes; }
  [[nodiscard]] std::size_t frameBytes() const noexcept { return block.mappedBytes; }

  // The number of whole words readable, at most kFrameWords, and word i of the block.
  [[nodiscard]] std::size_t wordCount() const noexcept { return block.mappedBytes / 4; }
  [[nodiscard]] std::uint32_t word(std::size_t index) const noexcept;

  // The number of channel entries that lie wholly inside the block, and entry index of them
  // (index 0 is DMX channel 1).
  [[nodiscard]] std::size_t channelCount() const noexcept;
  [[nodiscard]] float channel(std::size_t index) const noexcept;

  // Looks at the name again (a system call; a program that reads on and on calls it about once
  // a second). When the name carries another block now, or the block shrank below a frame or is
  // whole again, the reader opens what the name carries and reads that from then on; when no
  // block carries it, the reader reads on from the old one. Answers what changed, each change
  // once, so the caller can say it.
  BlockChange followName() noexcept;

 private:
  // What the reader last said about the block, so that it says each change once.
  enum class Said { following, removed, shrunk, unreadable, foreign };

  BlockChange reopen(NameNow found) noexcept;
  // change when the reader has not said now last, and no change when it has.
  BlockChange sayOnce(Said now, BlockChange change) noexcept;

  const char* name;
  ReadOnlyBlock block;
  Said said = Said::following;
};

/*
 * Reads a shared DMX frame word by word and tracks which block its name carries. followName
 * compares the name with the open block and hands a resized or replaced one to reopen; said holds
 * the last report, which sayOnce checks to stay silent on a repeat. The reader owns the open block
 * and closes it when it is swapped or destroyed.
 */
#include "tools/dmxframe/frame_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>

FrameReader::FrameReader(const char* name) noexcept : name(name), block(openReadOnlyBlock(name)) {
  // Starting at shrunk lets a later growth to a full frame be reported as whole.
  if (block.status == BlockStatus::open && block.bytes < kFrameBytes) said = Said::shrunk;
}

FrameReader::~FrameReader() { closeReadOnlyBlock(block); }

std::uint32_t FrameReader::word(std::size_t index) const noexcept {
  // A relaxed 32-bit load is a plain load: it never writes, so the read-only mapping is safe.
  auto& shared = const_cast<std::uint32_t&>(block.words[index]);
  return std::atomic_ref<std::uint32_t>(shared).load(std::memory_order_relaxed);
}

std::size_t FrameReader::channelCount() const noexcept {
  constexpr std::size_t kFirstChannelWord = offsetof(DmxFrame, channels) / 4;
  // Rounded down, so an entry cut by the block's end is not counted. The comparison below keeps
  // the unsigned subtraction from wrapping.
  const std::size_t words = wordCount();
  return words > kFirstChannelWord ? std::min(words - kFirstChannelWord, kChannelCount) : 0;
}

float FrameReader::channel(std::size_t index) const noexcept {
  return std::bit_cast<float>(word(offsetof(DmxFrame, channels) / 4 + index));
}

BlockChange FrameReader::followName() noexcept {
  if (block.status != BlockStatus::open) return {};
  const NameNow found = lookAtReadOnlyBlock(name, block);
  switch (found) {
    case NameNow::same:
      // Back under its name after a removal: a rename there and back.
      if (said == Said::removed) said = Said::following;
      return {};
    case NameNow::missing: return sayOnce(Said::removed, {BlockChange::Kind::removed});
    case NameNow::resized:
    case NameNow::replaced: break;
  }
  return reopen(found);
}

BlockChange FrameReader::reopen(NameNow found) noexcept {
  // Opened before the old block is closed, so that after each failure below the reader still has
  // the old one to read.
  ReadOnlyBlock fresh = openReadOnlyBlock(name);
  if (fresh.status == BlockStatus::missing) {
    return sayOnce(Said::removed, {BlockChange::Kind::removed});
  }
  if (fresh.status == BlockStatus::unreadable) {
    return sayOnce(Said::unreadable, {BlockChange::Kind::unreadable, 0, fresh.error});
  }
  if (fresh.status == BlockStatus::foreign) {
    return sayOnce(Said::foreign, {BlockChange::Kind::foreign, 0, 0, fresh.foreign});
  }
  closeReadOnlyBlock(block);
  block = fresh;
  const bool whole = block.bytes >= kFrameBytes;
  const Said before = said;
  said = whole ? Said::following : Said::shrunk;
  if (found == NameNow::replaced) return {BlockChange::Kind::replaced, block.bytes};
  if (!whole) return {BlockChange::Kind::shrank, block.bytes};
  // Larger than before: worth a word only when it was smaller than a frame.
  return before == Said::shrunk ? BlockChange{BlockChange::Kind::whole} : BlockChange{};
}

// Only the latest state is compared: removed, unreadable, removed gives three reports, while
// unreadable twice in a row gives one, even if the error code differs.
BlockChange FrameReader::sayOnce(Said now, BlockChange change) noexcept {
  if (said == now) return {};
  said = now;
  return change;
}

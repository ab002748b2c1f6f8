#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "bridge/dmx_frame.h"
#include "tools/common/block_owner.h"
#include "tools/dmxframe/frame_reader.h"
#include "tools/dmxout/clock.h"

// Where the channel entries come from: the shared block, opened read-only once it exists.

enum class BlockState {
  ready,       // a whole frame can be read
  missing,     // no block of that name exists yet
  empty,       // the block exists but has no size yet: its creator has not sized it
  tooSmall,    // the block is smaller than a frame
  unreadable,  // the block cannot be opened or mapped
  foreign,     // the name carries something that is no shared memory, until someone removes it
};

struct BlockCheck {
  BlockState state = BlockState::missing;
  std::size_t bytes = 0;  // the block's size, for tooSmall
  int error = 0;          // the system's error code, for unreadable
  // For unreadable: the other user the block belongs to, when that is why.
  std::optional<ForeignOwner> owner{};
  std::string object{};  // what carries the name, for foreign: "a FIFO (named pipe) of ..."
};

class FrameSource {
 public:
  FrameSource() = default;
  virtual ~FrameSource() = default;
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  // Tries to open the block and says what it found; once it is ready, read may be used.
  virtual BlockCheck open() = 0;
  // The 512 channel entries as the block holds them now.
  virtual void read(std::span<float, kChannelCount> entries) const = 0;
  // Called before each read, now being the loop's time: follows the block when another program
  // removed, replaced or shrank it, and answers a line that says so (once), or an empty one.
  virtual std::string follow(Clock::TimePoint /*now*/) { return {}; }
};

// The named shared block, through the frame reader.
class SharedBlockSource final : public FrameSource {
 public:
  explicit SharedBlockSource(std::string name) : name(std::move(name)) {}

  BlockCheck open() override;
  void read(std::span<float, kChannelCount> entries) const override;
  // Looks at the block's name about once a second.
  std::string follow(Clock::TimePoint now) override;

 private:
  std::string name;
  std::optional<FrameReader> reader;
  Clock::TimePoint nextLook{};
};

#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dmx_frame.h"
#include "tools/common/block_owner.h"
#include "tools/plughost/failure.h"
#include "tools/plughost/hosted_plugin.h"

// DMX Bridge's plug-ins publish an instance's whole image of the block at every publication, and
// a new instance's image is dark: the first display request would put every channel the instance
// was not told of at 0, blacking out a show that another instance or program lit. So plughost
// reads the block before it makes the instance, starts every channel at the level the block
// holds (unless told to start from 0), and says in one line what a command published.

// What a universe's block held before plughost made its instance.
struct BlockSnapshot {
  enum class State {
    held,        // it exists and was read
    missing,     // no block of that name exists yet
    unreadable,  // it exists but cannot be read; problem says why
  };
  unsigned universe = 1;
  std::string name;
  State state = State::missing;
  std::string problem;
  std::optional<ForeignOwner> foreign;  // it belongs to another user
  // The channel entries it held (level times 255); 0 past the end of a block shorter than a
  // frame, and for every channel unless held.
  std::array<float, kChannelCount> entries{};
};

// Reads the block called name, read-only, as a reader of the block does.
BlockSnapshot lookAtBlock(unsigned universe, const char* name);

// What a command does with the block: asks for no display text and runs no publishing audio,
// publishes the levels the instance started at, or publishes levels it changed.
enum class Publication { none, startLevels, changedLevels };

class BlockStart {
 public:
  BlockStart(BlockSnapshot snapshot, bool fromZero)
      : block(std::move(snapshot)), fromZero(fromZero) {}

  [[nodiscard]] const BlockSnapshot& snapshot() const { return block; }
  // Whether the channels start at the block's levels rather than at 0.
  [[nodiscard]] bool fromBlock() const {
    return !fromZero && block.state == BlockSnapshot::State::held;
  }
  // The level channel (from 1) starts at.
  [[nodiscard]] float level(int channel) const;

  // Why a command that publishes as publication says must not run; nothing when it may: nothing
  // would reach another user's block, and a block that cannot be read would be blacked out.
  [[nodiscard]] std::optional<Failure> refusal(Publication publication) const;

  // Sets every channel to the level it starts at. With prime, also asks for the display text of
  // every channel not at 0, so that the instance's image holds the block's levels before the
  // command's first publication.
  void apply(const HostedPlugin& plugin, bool prime) const;

  // The one line that says what the command published; channels (from 1, ascending, each once)
  // are those it changed, or would have with --display.
  [[nodiscard]] std::string line(Publication publication, const std::vector<int>& channels) const;

 private:
  BlockSnapshot block;
  bool fromZero;
};

// Waits until the block called name holds the levels the instance has for channels (from 1),
// asking for the first one's display text again now and then, which publishes the whole image
// once more: a plug-in that has just changed universe maps the new block from another thread,
// up to a second later. false when the block does not hold them within timeout.
bool awaitPublication(const HostedPlugin& plugin, const char* name,
                      const std::vector<int>& channels, std::chrono::milliseconds timeout);

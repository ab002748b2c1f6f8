/*
 * Takes a snapshot of a universe's shared block, starts a plug-in instance from it and words what
 * was published. BlockStart decides everything from that snapshot and the from-zero choice:
 * refusal says whether the command may run, apply sets the instance's parameters, and line reports
 * the result. awaitPublication instead opens the block afresh at each look and compares it with
 * the live instance.
 */
#include "tools/plughost/block_levels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <thread>

#include "host/opcodes.h"
#include "tools/dmxframe/frame_reader.h"
#include "tools/plughost/level_text.h"
#include "tools/plughost/text_output.h"

namespace {

// A block entry is the level times 255, so 0.5 is stored as 127.5, without rounding to a whole DMX
// step.
constexpr float kEntryScale = 255.0F;
// How often awaitPublication looks at the block again.
constexpr std::chrono::milliseconds kLookInterval{20};

// Compares bits, so 0.0 and -0.0 differ, while any two NaNs match although a plain comparison
// would never call them equal.
bool sameEntry(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

// Clamped because the count comes from the plug-in: a negative one gives no channels, and a larger
// one cannot index past the snapshot's entries.
int channelCount(const HostedPlugin& plugin) {
  return std::clamp(plugin.record().numParams, 0, static_cast<int>(kChannelCount));
}

// Whether the block now holds, for every channel, what the instance publishes for it.
bool holds(const char* name, const HostedPlugin& plugin, const std::vector<int>& channels) {
  // Opened anew on each call, so that a block created since the last look is found.
  const FrameReader reader(name);
  if (reader.status() != BlockStatus::open) return false;
  return std::ranges::all_of(channels, [&](int channel) {
    const auto index = static_cast<std::size_t>(channel - 1);
    // A channel beyond the block's end counts as not held, so waiting for it runs into the
    // timeout.
    return index < reader.channelCount() &&
           sameEntry(reader.channel(index), plugin.getParameter(channel - 1) * kEntryScale);
  });
}

std::string channelsText(const std::vector<int>& channels) {
  return (channels.size() == 1 ? "channel " : "channels ") + channelList(channels);
}

}  // namespace

BlockSnapshot lookAtBlock(unsigned universe, const char* name) {
  BlockSnapshot snapshot;
  snapshot.universe = universe;
  snapshot.name = name;
  // Looked up apart from the reading, so a snapshot can be both foreign and held.
  snapshot.foreign = foreignOwner(name);
  const FrameReader reader(name);
  switch (reader.status()) {
    case BlockStatus::open:
      snapshot.state = BlockSnapshot::State::held;
      for (std::size_t i = 0; i < reader.channelCount(); ++i)
        snapshot.entries[i] = reader.channel(i);
      break;
    case BlockStatus::missing: snapshot.state = BlockSnapshot::State::missing; break;
    case BlockStatus::unreadable:
      snapshot.state = BlockSnapshot::State::unreadable;
      snapshot.problem = describeSystemError(reader.error());
      break;
    // Shares the unreadable state with a failed read, so refusal treats both alike; only the
    // problem text differs.
    case BlockStatus::foreign:
      snapshot.state = BlockSnapshot::State::unreadable;
      snapshot.problem =
          "it is " + describeForeignObject(reader.foreignObject()) + ", not shared memory";
      break;
  }
  return snapshot;
}

float BlockStart::level(int channel) const {
  // Channel 0 or below wraps to a huge index and is caught by the bound, giving 0.
  const auto index = static_cast<std::size_t>(channel - 1);
  if (!fromBlock() || index >= kChannelCount) return 0.0F;
  return levelForEntry(block.entries[index]);
}

std::optional<Failure> BlockStart::refusal(Publication publication) const {
  const std::string where = block.name + " (universe " + std::to_string(block.universe) + ")";
  if (block.foreign && publication == Publication::changedLevels) {
    // line answers for a foreign block before it looks at the channels, so an empty list is
    // enough.
    return Failure{kExitFailure, line(publication, {})};
  }
  // A missing block is not unknown, as there are no levels to lose. A foreign one is left out
  // because nothing is published into it.
  const bool unknownLevels = block.state == BlockSnapshot::State::unreadable && !block.foreign;
  if (unknownLevels && !fromZero && publication != Publication::none) {
    return Failure{kExitFailure,
                   "cannot read " + where + " (" + block.problem +
                       "), so the levels it holds are unknown and a publication would put "
                       "them at 0: add --from-zero to start every channel at 0 anyway"};
  }
  return std::nullopt;
}

void BlockStart::apply(const HostedPlugin& plugin, bool prime) const {
  if (!fromBlock()) return;
  const int count = channelCount(plugin);
  // All parameters are set before the first display request, since a request can publish the whole
  // image.
  for (int index = 0; index < count; ++index) plugin.setParameter(index, level(index + 1));
  if (!prime) return;
  for (int index = 0; index < count; ++index) {
    const float entry = block.entries[static_cast<std::size_t>(index)];
    // Tests the bits, so an entry of -0.0 is asked for too, though it compares equal to 0.
    if (std::bit_cast<std::uint32_t>(entry) != 0) (void)plugin.text(effGetParamDisplay, index);
  }
}

std::string BlockStart::line(Publication publication, const std::vector<int>& channels) const {
  const std::string where = block.name + " (universe " + std::to_string(block.universe) + ")";
  if (block.foreign) {
    const ForeignOwner& owner = *block.foreign;
    const bool unread = block.state == BlockSnapshot::State::unreadable;
    return "nothing published: " + where + " belongs to user " + owner.user +
           ", and the plug-in publishes nothing into another user's block" +
           (unread ? "; its levels cannot be read either, so the channels start at 0" : "") + ": " +
           foreignBlockWayOut(owner, "plughost");
  }
  // False with --from-zero, whose own wording then applies even if the block is new.
  const bool newBlock = !fromZero && block.state == BlockSnapshot::State::missing;
  switch (publication) {
    case Publication::none:
      return "nothing published: add --display to publish " + channelsText(channels) + " into " +
             where;
    case Publication::startLevels:
      if (fromBlock()) return "published " + where + " again as it was: no level changed";
      if (newBlock) return "published " + where + ", a new block: every channel at 0";
      return "published every channel of " + where + " at 0 (--from-zero)";
    case Publication::changedLevels: break;
  }
  const std::string head = "published " + channelsText(channels) + " into " + where;
  if (fromBlock()) return head + "; every other channel keeps the level the block held";
  if (newBlock) return head + ", a new block: every other channel is at 0";
  // What is left here is a --from-zero start: without that option, refusal has already turned away
  // an unreadable block.
  return head + "; every other channel is at 0 (--from-zero)";
}

bool awaitPublication(const HostedPlugin& plugin, const char* name,
                      const std::vector<int>& channels, std::chrono::milliseconds timeout) {
  // Also guards channels.front() below.
  if (channels.empty()) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!holds(name, plugin, channels)) {
    // Tested after a look, so even a zero timeout checks the block once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    (void)plugin.text(effGetParamDisplay, channels.front() - 1);
    // Gives the request just made time to reach the block before the next look.
    std::this_thread::sleep_for(kLookInterval);
  }
  return true;
}

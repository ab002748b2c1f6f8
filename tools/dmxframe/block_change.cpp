/*
 * Words each kind of change as one line, with the kind deciding which other fields are read. The
 * note about a block smaller than a frame is shared by the replaced and shrank lines.
 */
#include "tools/dmxframe/block_change.h"

#include "bridge/dmx_frame.h"
#include "tools/dmxframe/read_only_block.h"

namespace {

std::string smallerThanAFrame(std::size_t bytes) {
  return std::to_string(bytes) + " bytes, smaller than a " + std::to_string(kFrameBytes) +
         "-byte frame; channels past its end read as 0";
}

}  // namespace

std::string describeBlockChange(const BlockChange& change, const std::string& name) {
  const std::string block = "the shared block \"" + name + "\"";
  switch (change.kind) {
    case BlockChange::Kind::none: return {};
    case BlockChange::Kind::replaced:
      // The size is mentioned only when the new block is too small for a frame. The parentheses
      // matter, as + binds tighter than the conditional.
      return block + " was replaced; reading the new one" +
             (change.bytes < kFrameBytes ? ", of " + smallerThanAFrame(change.bytes) : "");
    case BlockChange::Kind::removed:
      return block +
             " was removed; reading its last frame until a plug-in instance makes a new one";
    case BlockChange::Kind::shrank: return block + " shrank to " + smallerThanAFrame(change.bytes);
    case BlockChange::Kind::whole: return block + " holds a whole frame again";
    case BlockChange::Kind::unreadable:
      return "cannot read the new shared block \"" + name +
             "\": " + describeSystemError(change.error) + "; reading the old one";
    case BlockChange::Kind::foreign:
      return block + " was replaced by " + describeForeignObject(change.object) +
             ", not shared memory; reading the old one";
  }
  // Every enumerator returns above, so this is reached only by a value outside the enumeration.
  return {};
}

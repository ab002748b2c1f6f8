#pragma once

#include <optional>
#include <string>
#include <string_view>

// Who a shared block belongs to, as far as it matters to the tools: the plug-in publishes nothing
// into a block of another user, and the block's permissions let no other user read it, so a tool
// looks at the block itself to say whose it is and what to do. Implemented once per platform.

struct ForeignOwner {
  std::string user;    // the owner's login name, or "uid N" when it has none
  std::string remove;  // the command that removes the block, for the message
};

// The other user the block called name belongs to; nothing when it is this user's, does not
// exist, or the platform keeps no owner of a block (Windows, where a block lives only as long as
// a program holds it).
std::optional<ForeignOwner> foreignOwner(const char* name);

// The way out for a program that meets owner's block: "run dmxout as alice, or remove the block
// as alice or root (rm /dev/shm/dmx512map_ruk)".
std::string foreignBlockWayOut(const ForeignOwner& owner, std::string_view program);

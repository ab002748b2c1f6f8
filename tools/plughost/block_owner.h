#pragma once

#include <optional>
#include <string>

// Who a shared block belongs to, as far as it matters to plughost: the plug-in publishes nothing
// into a block of another user, so plughost looks at the block itself to say so. Implemented
// once per platform.

struct ForeignOwner {
  std::string user;    // the owner's login name, or "uid N" when it has none
  std::string remove;  // the command that removes the block, for the message
};

// The other user the block called name belongs to; nothing when it is this user's, does not
// exist, or the platform keeps no owner of a block (Windows, where a block lives only as long as
// a program holds it).
std::optional<ForeignOwner> foreignOwner(const char* name);

/*
 * Finds no foreign owner whatever the name, which is therefore unused.
 */
#include "tools/common/block_owner.h"

std::optional<ForeignOwner> foreignOwner(const char* /*name*/) { return std::nullopt; }

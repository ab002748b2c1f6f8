#pragma once

#include <string>
#include <string_view>

#include "tools/common/universe.h"

// The 16-bit channels of a command line's --wide, "CH[,CH...]" (the option may be given more than
// once): each CH from 1 to 511, so that its fine slot CH+1 is a channel too, and no channel both
// the fine slot of one wide channel and a wide channel of its own. Adds list's channels to wide
// and answers the error, or an empty text when the list is good.
std::string addWideChannels(std::string_view list, WideChannels& wide);

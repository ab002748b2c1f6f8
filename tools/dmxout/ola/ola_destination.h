#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/dmxout/dmx_sender.h"

// olad as a destination, where the build has OLA (Linux with libola); elsewhere there is none.
// One implementation each, chosen by CMake.

bool olaBuiltIn() noexcept;
// The sender for olad's universes; null in a build without OLA.
std::unique_ptr<DmxSender> makeOlaSender(const std::vector<std::uint32_t>& universes);

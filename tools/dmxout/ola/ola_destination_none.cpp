/*
 * Answers for a build without OLA: no olad, and no sender.
 */
#include "tools/dmxout/ola/ola_destination.h"

bool olaBuiltIn() noexcept { return false; }

std::unique_ptr<DmxSender> makeOlaSender(const std::vector<std::uint32_t>& /*universes*/) {
  return nullptr;
}

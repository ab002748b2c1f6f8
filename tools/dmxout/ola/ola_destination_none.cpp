#include "tools/dmxout/ola/ola_destination.h"

bool olaBuiltIn() noexcept { return false; }

std::unique_ptr<DmxSender> makeOlaSender(std::uint32_t /*universe*/) { return nullptr; }

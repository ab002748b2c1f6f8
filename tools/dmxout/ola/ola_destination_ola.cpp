#include "tools/dmxout/ola/ola_destination.h"
#include "tools/dmxout/ola/ola_sender.h"

bool olaBuiltIn() noexcept { return true; }

std::unique_ptr<DmxSender> makeOlaSender(const std::vector<std::uint32_t>& universes) {
  return std::make_unique<OlaSender>(universes);
}

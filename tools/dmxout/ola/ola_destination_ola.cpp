#include "tools/dmxout/ola/ola_client_link.h"
#include "tools/dmxout/ola/ola_destination.h"
#include "tools/dmxout/ola/ola_sender.h"

bool olaBuiltIn() noexcept { return true; }

std::unique_ptr<DmxSender> makeOlaSender(const std::vector<std::uint32_t>& universes) {
  // The sender's clock only tells how long an attempt has been under way.
  static SteadyClock clock;
  return std::make_unique<OlaSender>(std::make_unique<OlaClientLink>(universes), universes, clock);
}

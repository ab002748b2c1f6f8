#pragma once

#include <cstdlib>
#include <string_view>

// Whether a test whose real peer (tmux, Ardour, olad, a third-party plug-in) is missing must fail
// instead of skipping: where DMX_REQUIRE_PEER_PLUGINS is set to anything but 0, as .ci/run does,
// and on CI services, which set CI=true.
inline bool peersRequired() {
  const char* required = std::getenv("DMX_REQUIRE_PEER_PLUGINS");
  if (required != nullptr && *required != '\0' && std::string_view(required) != "0") return true;
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

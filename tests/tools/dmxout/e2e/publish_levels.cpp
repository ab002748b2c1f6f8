// publish_levels CH=LEVEL...: one instance of the plug-in, linked in and driven through its
// record as a host would, gets each level and is asked for each channel's display text, which
// publishes the frame; then it is closed. Unlike plughost it takes any float, "nan" and levels
// outside 0-1 included, as some hosts send them. Prints each display text; exits with 2 for a
// malformed argument.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bridge/dmx_frame.h"
#include "tests/support/fixture_host.h"

int main(int argc, char** argv) {
  std::vector<std::pair<int, float>> levels;
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    const long channel = std::strtol(argv[i], &end, 10);
    if (*end != '=' || channel < 1 || channel > static_cast<long>(kChannelCount)) return 2;
    const char* levelText = end + 1;
    const float level = std::strtof(levelText, &end);
    if (end == levelText || *end != '\0') return 2;
    levels.emplace_back(static_cast<int>(channel), level);
  }
  const FixtureHost host;
  const Plugin plugin = Plugin::create();
  if (!plugin) return 1;
  for (const auto& [channel, level] : levels) plugin.setParameter(channel - 1, level);
  for (const auto& [channel, level] : levels) {
    std::printf("%d %s\n", channel, plugin.paramDisplay(channel - 1).c_str());
  }
  return 0;
}

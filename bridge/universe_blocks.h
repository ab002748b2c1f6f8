#pragma once

#include <array>
#include <cstddef>

#include "bridge/dmx_frame.h"

// One shared block per DMX universe. Universe 1 keeps the block every reader already knows,
// kFrameMappingName; universe u from 2 to kUniverseCount has a block of its own named
// kFrameMappingName followed by "_u" ("dmx512map_ruk_2" ... "dmx512map_ruk_64"), with the same
// layout and size.

inline constexpr unsigned kFirstUniverse = 1;
inline constexpr unsigned kUniverseCount = 64;

namespace universe_blocks_detail {

inline constexpr std::size_t kNameBytes = sizeof kFrameMappingName + 3;  // "_64" at most
using Name = std::array<char, kNameBytes>;

constexpr Name nameOf(unsigned universe) {
  Name name{};
  std::size_t at = 0;
  for (; kFrameMappingName[at] != '\0'; ++at) name[at] = kFrameMappingName[at];
  if (universe == kFirstUniverse) return name;
  name[at++] = '_';
  if (universe >= 10) name[at++] = static_cast<char>('0' + universe / 10);
  name[at] = static_cast<char>('0' + universe % 10);
  return name;
}

constexpr std::array<Name, kUniverseCount> makeNames() {
  std::array<Name, kUniverseCount> names{};
  for (unsigned u = kFirstUniverse; u <= kUniverseCount; ++u) names[u - 1] = nameOf(u);
  return names;
}

inline constexpr std::array<Name, kUniverseCount> kNames = makeNames();

}  // namespace universe_blocks_detail

[[nodiscard]] constexpr bool isUniverse(unsigned universe) noexcept {
  return universe >= kFirstUniverse && universe <= kUniverseCount;
}

// The name of universe's block, valid for the life of the program; null for a universe outside
// 1 to kUniverseCount.
[[nodiscard]] constexpr const char* universeBlockName(unsigned universe) noexcept {
  return isUniverse(universe) ? universe_blocks_detail::kNames[universe - 1].data() : nullptr;
}

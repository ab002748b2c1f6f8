#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/universe_blocks.h"
#include "tools/common/universe.h"
#include "tools/dmxout/grand_master.h"
#include "tools/dmxout/sacn/e131_packet.h"

// What dmxout is told on its command line.

// The range of source priorities of OLA and sACN, and the default both give a source that
// names none.
inline constexpr int kMinPriority = 0;
inline constexpr int kMaxPriority = 200;
inline constexpr int kDefaultPriority = 100;

// A whole DMX512 frame takes about 22.7 ms on the wire: at most 44 frames a second.
inline constexpr int kMaxRate = 44;

// The hop limit of sACN multicast unless --ttl says otherwise: the local network only.
inline constexpr int kDefaultMulticastTtl = 1;

// How often --verbose prints its status line unless --status-interval says otherwise.
inline constexpr int kDefaultStatusSeconds = 5;

struct Options {
  // The universes whose blocks are read and sent, ascending, each once (universe_blocks.h).
  std::vector<unsigned> universes{kFirstUniverse};
  // The number the first of them gets at every destination that is not given one of its own;
  // the first universe's own number when not set. Universe u of the list goes to that number
  // plus (u - first).
  std::optional<std::uint32_t> universe;
  std::optional<std::uint32_t> olaUniverse;
  std::optional<std::uint32_t> artNetUniverse;  // the 15-bit Port-Address
  std::optional<std::uint32_t> sacnUniverse;
  int rate = kMaxRate;  // frames a second, 1 to kMaxRate
  int priority = kDefaultPriority;
  WideChannels wide;
  GrandMaster master;
  bool blackoutOnExit = false;

  // Destinations as given; none at all means olad where the build has OLA.
  bool ola = false;
  std::vector<std::string> artNet;                // node names or addresses
  bool sacnMulticast = false;                     // --sacn without an address
  std::vector<std::string> sacnUnicast;           // --sacn ADDRESS
  std::optional<std::string> multicastInterface;  // the IPv4 address sACN multicast leaves by
  std::optional<int> ttl;                         // the hop limit of sACN multicast, if given
  std::optional<Cid> cid;

  // Seconds between status lines; 0 for none.
  int statusSeconds = 0;

  [[nodiscard]] bool anyDestination() const {
    return ola || !artNet.empty() || sacnMulticast || !sacnUnicast.empty();
  }
  [[nodiscard]] bool anySacn() const { return sacnMulticast || !sacnUnicast.empty(); }
  // The numbers of the list's first universe at each destination.
  [[nodiscard]] std::uint32_t universeNumber() const {
    return universe.value_or(universes.front());
  }
  [[nodiscard]] std::uint32_t olaUniverseNumber() const {
    return olaUniverse.value_or(universeNumber());
  }
  [[nodiscard]] std::uint32_t artNetPortAddress() const {
    return artNetUniverse.value_or(universeNumber());
  }
  [[nodiscard]] std::uint32_t sacnUniverseNumber() const {
    return sacnUniverse.value_or(universeNumber());
  }
  // The number of every universe of the list, in its order, where the first one gets first.
  // The options' checks keep every number within its destination's range.
  [[nodiscard]] std::vector<std::uint32_t> numbersFrom(std::uint32_t first) const;
};

// The outcome of reading the arguments: options to run with, the usage text asked for, or an
// error line (without the program's name) for a bad command line.
struct ParsedOptions {
  std::optional<Options> options;
  std::string help;  // not empty when --help (or --version) was asked for: its text, for stdout
  std::string error;
};

// args are the arguments after the program's name. olaBuiltIn says whether this build can send
// to olad, which decides what a command line without a destination means.
ParsedOptions parseOptions(std::span<const std::string_view> args, bool olaBuiltIn = true);

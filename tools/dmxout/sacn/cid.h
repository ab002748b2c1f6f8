#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/dmxout/sacn/e131_packet.h"

// The component identifier of an sACN source. Receivers tell sources apart by it, so it must
// stay the same for the same source from one run to the next: a new one on every start would
// look like a new source each time, and the old one would linger in their merge until it times
// out.

// A name-based identifier (an RFC 9562 version 8 UUID) made from the host name and a universe
// number. dmxout gives it the sACN number of its list's first universe: one source for all the
// universes of a run, the same from one start to the next, and for a run of one universe the
// CID such a run always had.
Cid deriveCid(std::string_view hostName, std::uint32_t universe) noexcept;

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in hex digits of either case; nothing for other text.
std::optional<Cid> parseCid(std::string_view text) noexcept;
std::string formatCid(const Cid& cid);

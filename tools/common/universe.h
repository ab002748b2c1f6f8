#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include "bridge/dmx_frame.h"

// One DMX512 universe as the tools send and show it: slot i carries DMX channel i + 1.
using Universe = std::array<std::uint8_t, kChannelCount>;

// The channels that drive a 16-bit fixture value: bit i set means channel i + 1 is the coarse
// (most significant) slot and channel i + 2 the fine one.
using WideChannels = std::bitset<kChannelCount>;

// The DMX value of a published entry (level x 255): cut to a whole number and clamped to 0-255;
// NaN gives 0.
int dmxValue(float entry) noexcept;

// A published entry as a 16-bit value: level x 65535, that is entry x 257, cut to a whole number
// and clamped to 0-65535; NaN gives 0. Its high byte may be one above the 8-bit value of the same
// entry near the top of each step, as the full 16-bit range is spread evenly.
std::uint16_t wideValue(float entry) noexcept;

// The universe for the channel entries of one frame. Every slot carries its own channel's entry
// as an 8-bit DMX value, except for the slot pairs of wide channels, which carry the coarse and
// fine byte of the coarse channel's entry; the fine channel's own entry is not used.
Universe toUniverse(std::span<const float, kChannelCount> entries,
                    const WideChannels& wide) noexcept;

#pragma once

#include <array>
#include <cstddef>

#include "bridge/dmx_frame.h"
#include "host/vst_types.h"

// The texts a host shows for the channel parameters: the names "   1 ch  " to "   512ch  " and
// the one label "   DMX512   ". Both are longer than the 8 characters VST 2 sets for them and
// are written whole, so a host's name buffer needs kChannelNameBytes and its label buffer
// kChannelLabelBytes.

// The DMX value of a level of 1.0. A channel shows its level times this, cut to a whole number,
// and publishes the unrounded product.
inline constexpr float kLevelScale = 255.0F;

inline constexpr std::size_t kChannelNameBytes = 11;  // "   512ch  " and its terminator
inline constexpr const char kChannelLabel[] = "   DMX512   ";
inline constexpr std::size_t kChannelLabelBytes = sizeof kChannelLabel;

using ChannelName = std::array<char, kChannelNameBytes>;

namespace channel_names_detail {

static_assert(kChannelCount <= 999, "channel numbers have at most three digits");

// Three spaces, the channel number, a space only for the one-digit channels, "ch", two spaces.
constexpr ChannelName makeName(std::size_t channel) {
  ChannelName name{};
  std::array<char, 3> digits{};
  std::size_t digitCount = 0;
  for (std::size_t rest = channel; rest > 0; rest /= 10) {
    digits[digitCount++] = static_cast<char>('0' + rest % 10);
  }
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) name[at++] = ' ';
  while (digitCount > 0) name[at++] = digits[--digitCount];
  if (channel < 10) name[at++] = ' ';
  name[at++] = 'c';
  name[at++] = 'h';
  name[at++] = ' ';
  name[at++] = ' ';
  name[at] = '\0';
  return name;
}

constexpr std::array<ChannelName, kChannelCount> makeNames() {
  std::array<ChannelName, kChannelCount> names{};
  for (std::size_t index = 0; index < kChannelCount; ++index) names[index] = makeName(index + 1);
  return names;
}

}  // namespace channel_names_detail

// kChannelNames[i] names parameter index i, that is DMX channel i + 1.
inline constexpr std::array<ChannelName, kChannelCount> kChannelNames =
    channel_names_detail::makeNames();

// Copies the name of parameter index into text; an index that names no channel writes nothing.
void writeChannelName(VstInt32 index, char* text) noexcept;

// Copies the label, the same for every index, into label.
void writeChannelLabel(char* label) noexcept;

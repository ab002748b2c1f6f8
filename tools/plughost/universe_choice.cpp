#include "tools/plughost/universe_choice.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "host/opcodes.h"
#include "tools/plughost/numbers.h"

namespace {

constexpr std::string_view kParameterName = "universe";
// Where the display does not run evenly, the values from 0 to 1 in this many equal parts are
// tried.
constexpr int kSearchParts = 1024;

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool namedUniverse(std::string_view name) {
  const std::string_view word = trimmed(name);
  return std::ranges::equal(word, kParameterName, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

std::optional<VstInt32> universeParameter(const HostedPlugin& plugin) {
  for (VstInt32 index = 0; index < plugin.record().numParams; ++index) {
    if (namedUniverse(plugin.text(effGetParamName, index))) return index;
  }
  return std::nullopt;
}

float valueOfPart(long part, long parts) {
  return static_cast<float>(static_cast<double>(part) / static_cast<double>(parts));
}

// What each value tried showed, for the message when none showed the universe.
struct Search {
  std::string lowest;
  std::string highest;
};

std::string shownAt(const HostedPlugin& plugin, VstInt32 index, float value) {
  plugin.setParameter(index, value);
  return std::string(trimmed(plugin.text(effGetParamDisplay, index)));
}

// A parameter whose display runs evenly from one number at 0 to another at 1 (1 to 64) shows
// wanted at the value that far along; the one value is tried.
std::optional<float> findEvenly(const HostedPlugin& plugin, VstInt32 index, unsigned wanted,
                                Search& search) {
  search.lowest = shownAt(plugin, index, 0.0F);
  search.highest = shownAt(plugin, index, 1.0F);
  const std::optional<long> lowest = parseNumber<long>(search.lowest);
  const std::optional<long> highest = parseNumber<long>(search.highest);
  const auto number = static_cast<long>(wanted);
  if (!lowest || !highest || *lowest >= *highest || number < *lowest || number > *highest) {
    return std::nullopt;
  }
  const float value = valueOfPart(number - *lowest, *highest - *lowest);
  if (shownAt(plugin, index, value) != std::to_string(wanted)) return std::nullopt;
  return value;
}

// The middle of the first stretch of values that shows wanted: away from the edges, where a
// plug-in that rounds may show the neighbour.
std::optional<float> findStretch(const HostedPlugin& plugin, VstInt32 index,
                                 const std::string& wanted, Search& search) {
  std::optional<int> first;
  int last = 0;
  for (int part = 0; part <= kSearchParts; ++part) {
    const std::string shown = shownAt(plugin, index, valueOfPart(part, kSearchParts));
    if (part == 0) search.lowest = shown;
    search.highest = shown;
    if (shown == wanted) {
      if (!first) first = part;
      last = part;
    } else if (first) {
      break;
    }
  }
  if (!first) return std::nullopt;
  return valueOfPart(*first + last, 2L * kSearchParts);
}

}  // namespace

std::optional<UniverseChoice> chooseUniverse(const HostedPlugin& plugin, unsigned universe,
                                             const std::string& label, Failure& failure) {
  const std::string option = "--universe " + std::to_string(universe);
  const std::optional<VstInt32> index = universeParameter(plugin);
  if (!index) {
    failure = {kExitUsage, option + ": " + label + " has no parameter named Universe"};
    return std::nullopt;
  }
  const float before = plugin.getParameter(*index);
  const std::string wanted = std::to_string(universe);
  Search search;
  std::optional<float> value = findEvenly(plugin, *index, universe, search);
  if (!value) value = findStretch(plugin, *index, wanted, search);
  if (!value) {
    plugin.setParameter(*index, before);
    failure = {kExitUsage, option + ": no value of " + label + "'s parameter Universe (number " +
                               std::to_string(*index + 1) + ") shows " + wanted +
                               "; its values show " + search.lowest + " to " + search.highest};
    return std::nullopt;
  }
  plugin.setParameter(*index, *value);
  return UniverseChoice{universe, *index, *value};
}

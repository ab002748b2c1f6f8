/*
 * Reads the list one item at a time into the bitset and stops at the first bad item with its error
 * text. Items before it stay set, and bits from earlier calls count in the overlap checks.
 */
#include "tools/common/wide_channels.h"

#include <charconv>
#include <optional>

namespace {

// A whole text as a coarse channel, 1 to kChannelCount - 1; nothing for anything else.
std::optional<std::size_t> parseCoarseChannel(std::string_view text) {
  std::size_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, number);
  // Text such as "5x" parses as 5 but stops before the end, so it is refused.
  if (text.empty() || status != std::errc{} || stop != end) return std::nullopt;
  if (number < 1 || number > kChannelCount - 1) return std::nullopt;
  return number;
}

std::string overlap(std::size_t fine, std::size_t coarse) {
  return "--wide: channel " + std::to_string(fine) + " cannot be both the fine slot of " +
         std::to_string(coarse) + " and a 16-bit channel of its own";
}

}  // namespace

std::string addWideChannels(std::string_view list, WideChannels& wide) {
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view text = list.substr(0, comma);
    const auto channel = parseCoarseChannel(text);
    if (!channel) {
      return "--wide takes channels from 1 to " + std::to_string(kChannelCount - 1) +
             " (CH+1 is the fine slot), not '" + std::string(text) + "'";
    }
    const std::size_t index = *channel - 1;
    if (index > 0 && wide.test(index - 1)) return overlap(*channel, *channel - 1);
    // A channel is at most kChannelCount - 1, so index + 1 is still a valid bit.
    if (wide.test(index + 1)) return overlap(*channel + 1, *channel);
    wide.set(index);
    if (comma == std::string_view::npos) return {};
    // After a trailing comma the rest is empty, which the next round refuses.
    list.remove_prefix(comma + 1);
  }
}

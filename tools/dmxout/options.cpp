#include "tools/dmxout/options.h"

#include <charconv>
#include <limits>

const char kUsage[] =
    "usage: dmxout [--universe N] [--rate HZ] [--priority P] [--wide CH[,CH...]]\n"
    "              [--blackout-on-exit]\n"
    "  Sends the DMX frame the plug-in publishes in the shared block \"dmx512map_ruk\" to olad,\n"
    "  the Open Lighting Architecture daemon, as one whole universe at a steady rate.\n"
    "  --universe N        OLA universe to send to (default 1)\n"
    "  --rate HZ           frames a second, 1-44 (default 44, the DMX512 maximum)\n"
    "  --priority P        source priority for olad's merge, 0-200 (default 100)\n"
    "  --wide CH[,CH...]   16-bit channels: CH's level drives slots CH (coarse) and CH+1 (fine)\n"
    "  --blackout-on-exit  send a universe of zeros before stopping\n";

namespace {

// A whole text as an unsigned number in min-max; nothing for anything else.
std::optional<std::uint64_t> parseWhole(std::string_view text, std::uint64_t min,
                                        std::uint64_t max) {
  std::uint64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, number);
  if (text.empty() || status != std::errc{} || stop != end) return std::nullopt;
  if (number < min || number > max) return std::nullopt;
  return number;
}

class Parser {
 public:
  explicit Parser(std::span<const std::string_view> args) : args(args) {}

  ParsedOptions run() {
    for (next = 0; next < args.size() && result.error.empty() && !result.help;) {
      option(args[next++]);
    }
    if (result.error.empty() && !result.help) result.options = options;
    return result;
  }

 private:
  void option(std::string_view name) {
    if (name == "--universe") {
      if (const auto parsed = number(name, 0, std::numeric_limits<std::uint32_t>::max())) {
        options.universe = static_cast<std::uint32_t>(*parsed);
      }
    } else if (name == "--rate") {
      if (const auto parsed = number(name, 1, kMaxRate)) options.rate = static_cast<int>(*parsed);
    } else if (name == "--priority") {
      if (const auto parsed = number(name, kMinPriority, kMaxPriority)) {
        options.priority = static_cast<int>(*parsed);
      }
    } else if (name == "--wide") {
      if (const auto list = value(name)) wideList(*list);
    } else if (name == "--blackout-on-exit") {
      options.blackoutOnExit = true;
    } else if (name == "--help" || name == "-h") {
      result.help = true;
    } else {
      fail("unknown option " + std::string(name));
    }
  }

  std::optional<std::string_view> value(std::string_view name) {
    if (next == args.size()) {
      fail(std::string(name) + " needs a value");
      return std::nullopt;
    }
    return args[next++];
  }

  std::optional<std::uint64_t> number(std::string_view name, std::uint64_t min, std::uint64_t max) {
    const auto text = value(name);
    if (!text) return std::nullopt;
    const auto parsed = parseWhole(*text, min, max);
    if (!parsed) {
      fail(std::string(name) + " must be a whole number from " + std::to_string(min) + " to " +
           std::to_string(max) + ", not '" + std::string(*text) + "'");
    }
    return parsed;
  }

  // "CH[,CH...]": each CH in 1-511, so that its fine slot CH+1 is a channel too; no channel
  // may be the fine slot of another wide channel.
  void wideList(std::string_view list) {
    while (result.error.empty()) {
      const std::size_t comma = list.find(',');
      wideChannel(list.substr(0, comma));
      if (comma == std::string_view::npos) return;
      list.remove_prefix(comma + 1);
    }
  }

  void wideChannel(std::string_view text) {
    const auto channel = parseWhole(text, 1, kChannelCount - 1);
    if (!channel) {
      fail("--wide takes channels from 1 to " + std::to_string(kChannelCount - 1) +
           " (CH+1 is the fine slot), not '" + std::string(text) + "'");
      return;
    }
    const std::size_t index = *channel - 1;
    if (index > 0 && options.wide.test(index - 1)) {
      fail(overlap(*channel, *channel - 1));
    } else if (options.wide.test(index + 1)) {
      fail(overlap(*channel + 1, *channel));
    } else {
      options.wide.set(index);
    }
  }

  static std::string overlap(std::uint64_t fine, std::uint64_t coarse) {
    return "--wide: channel " + std::to_string(fine) + " cannot be both the fine slot of " +
           std::to_string(coarse) + " and a 16-bit channel of its own";
  }

  void fail(std::string message) { result.error = std::move(message); }

  std::span<const std::string_view> args;
  std::size_t next = 0;
  Options options;
  ParsedOptions result;
};

}  // namespace

ParsedOptions parseOptions(std::span<const std::string_view> args) { return Parser(args).run(); }

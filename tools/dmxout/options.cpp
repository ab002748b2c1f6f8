/*
 * Turns the command line into Options, a help text or an error. parseOptions builds a CommandLine,
 * whose CLI11 callbacks check each value by itself and write it into the Options; its final
 * callback settles what depends on other options having been read. checkCombination comes last, as
 * the default destination and the ranges of universe numbers depend on several options together.
 * The Options reach the caller only when no error is left.
 */
#include "tools/dmxout/options.h"

#include <CLI/CLI.hpp>
#include <bitset>
#include <charconv>

#include "tools/common/command_line.h"
#include "tools/common/wide_channels.h"
#include "tools/dmxout/artnet/artnet_packet.h"
#include "tools/dmxout/net/network.h"
#include "tools/dmxout/sacn/cid.h"

namespace {

constexpr const char* kDescription =
    "Sends the DMX frame the plug-in publishes in the shared block \"dmx512map_ruk\" as one "
    "whole universe at a steady rate: to olad (the Open Lighting Architecture daemon), to "
    "Art-Net nodes and to sACN (E1.31) receivers, to several at once if asked. With --universes "
    "it reads the blocks of several universes and sends each as a universe of its own.";

constexpr const char* kUniverseNotes =
    "Universes: --universe N is OLA universe N, Art-Net Port-Address N (net N/256, sub-net "
    "N/16 % 16, universe N % 16) and sACN universe N; Art-Net takes 0-32767, sACN 1-63999. Where a "
    "console numbers differently (Art-Net universe 0 is often sACN universe 1), give a "
    "destination its own number with --ola-universe, --artnet-universe or --sacn-universe.\n"
    "With --universes LIST these numbers are those of the list's first universe, and the others "
    "follow: --universes 1-4 --artnet-universe 0 sends Port-Addresses 0-3 and sACN 1-4.\n"
    "With no destination, dmxout sends to olad where it is built with OLA.\n"
    "Exit codes: 0 stopped by Ctrl+C or a stop request, 1 the block of a single universe cannot "
    "be used or the network cannot be started, 2 the command line is wrong.";

// A whole text as an unsigned number in min-max; nothing for anything else.
std::optional<std::uint64_t> parseWhole(std::string_view text, std::uint64_t min,
                                        std::uint64_t max) {
  std::uint64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, number);
  // from_chars stops at the first character that is no digit and calls that a success, so stop has
  // to be at the end: "12x" fails here. "-1", "+1" and " 1" fail as well, as it takes no sign or
  // space for an unsigned number, and a number too large for 64 bits sets status.
  if (text.empty() || status != std::errc{} || stop != end) return std::nullopt;
  if (number < min || number > max) return std::nullopt;
  return number;
}

std::string listError(std::string_view item) {
  return "--universes takes universes from " + std::to_string(kFirstUniverse) + " to " +
         std::to_string(kUniverseCount) + " as N, A-B or a list of them such as 1,3,9-12, not '" +
         std::string(item) + "'";
}

// "N", "A-B" or a list of them: each universe in 1-kUniverseCount, each once, ascending, so that
// the first one is the lowest and the numbers the destinations get ascend too. Answers the
// error, empty when the list is good.
std::string parseUniverseList(std::string_view list, std::vector<unsigned>& universes) {
  // The list replaces what universes held. After an error the part read so far stays in it, but
  // parseOptions then hands out no options.
  universes.clear();
  // One bit more than there are universes, so that a universe's number is its index.
  std::bitset<kUniverseCount + 1> listed;
  while (true) {
    const std::size_t comma = list.find(',');
    // Without a comma the count is npos and the item is all that is left. An empty item, as in
    // "1,,3" or after a trailing comma, is turned down by parseWhole.
    const std::string_view item = list.substr(0, comma);
    const std::size_t dash = item.find('-');
    // "9-12" splits into 9 and 12. The split is at the first dash, so "-3" leaves an empty start
    // and "1-2-3" the end "2-3", and both fail.
    const auto from = parseWhole(item.substr(0, dash), kFirstUniverse, kUniverseCount);
    const auto to = dash == std::string_view::npos
                        ? from
                        : parseWhole(item.substr(dash + 1), kFirstUniverse, kUniverseCount);
    if (!from || !to) return listError(item);
    if (*to < *from) {
      return "--universes: " + std::string(item) + " runs backwards (write " + std::to_string(*to) +
             "-" + std::to_string(*from) + ")";
    }
    for (auto u = static_cast<unsigned>(*from); u <= *to; ++u) {
      // Looked at before the order, so that "1,3,1" is told that 1 is listed twice; "3,1" gets the
      // message about the order.
      if (listed.test(u)) return "--universes: universe " + std::to_string(u) + " is listed twice";
      if (!universes.empty() && u < universes.back()) {
        return "--universes: " + std::to_string(u) + " comes after " +
               std::to_string(universes.back()) + "; list the universes in ascending order";
      }
      listed.set(u);
      universes.push_back(u);
    }
    if (comma == std::string_view::npos) return {};
    list.remove_prefix(comma + 1);
  }
}

// A Port-Address as a number 0-32767 or as NET:SUBNET:UNIVERSE (0-127, 0-15, 0-15).
std::optional<std::uint32_t> parsePortAddress(std::string_view text) {
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) {
    const auto number = parseWhole(text, 0, kMaxArtNetPortAddress);
    if (!number) return std::nullopt;
    return static_cast<std::uint32_t>(*number);
  }
  const std::size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  // The limits keep each part within its own bits of the address. A fourth part ends up in the
  // last text, as "3:4" in "1:2:3:4", and fails there.
  const auto net = parseWhole(text.substr(0, first), 0, 0x7F);
  const auto subNet = parseWhole(text.substr(first + 1, second - first - 1), 0, 0xF);
  const auto universe = parseWhole(text.substr(second + 1), 0, 0xF);
  if (!net || !subNet || !universe) return std::nullopt;
  // 1:2:3 gives 256 + 32 + 3 = 291; the highest, 127:15:15, gives 32767.
  return static_cast<std::uint32_t>((*net << 8) | (*subNet << 4) | *universe);
}

// A destination's range of universe numbers, and the option that gives it a number of its own.
struct NumberRange {
  const char* destination;
  std::uint64_t min;
  std::uint64_t max;
  const char* ownOption;
};

constexpr NumberRange kOlaRange{"OLA", 0, UINT32_MAX, "--ola-universe"};
constexpr NumberRange kArtNetRange{"Art-Net", 0, kMaxArtNetPortAddress, "--artnet-universe"};
constexpr NumberRange kSacnRange{"sACN", kMinSacnUniverse, kMaxSacnUniverse, "--sacn-universe"};

// Whether every universe of the list gets a number within range when the first gets first;
// answers the error, empty when they all do. The list ascends, so its ends decide.
std::string checkNumbers(const Options& options, std::uint64_t first, const NumberRange& range) {
  // Worked out in 64 bits, so that a last number past 32 bits is seen and does not wrap: universes
  // 1-2 from OLA universe 4294967295 end at 4294967296, which is out of range. The list must not
  // be empty.
  const std::uint64_t last = first + (options.universes.back() - options.universes.front());
  const bool firstFits = first >= range.min && first <= range.max;
  if (firstFits && last <= range.max) return {};
  const std::string rangeText = std::to_string(range.min) + "-" + std::to_string(range.max);
  const std::string advice = std::string(" (give ") + range.destination +
                             " a number of its own with " + range.ownOption + ")";
  if (options.universes.size() == 1) {
    return "universe " + std::to_string(first) + " is outside " + range.destination + "'s range " +
           rangeText + advice;
  }
  // Names the end of the list that does not fit. Universes 1-4 from Port-Address 32766 end at
  // 32769, so the message is about universe 4; when the first number is outside already, it is
  // about the first universe.
  const unsigned universe = firstFits ? options.universes.back() : options.universes.front();
  return std::string("--universes puts universe ") + std::to_string(universe) + " on " +
         range.destination + "'s " + std::to_string(firstFits ? last : first) +
         ", outside its range " + rangeText + advice;
}

// The checks that span several options; answers the error, empty when all is well.
std::string checkCombination(Options& options, bool olaBuiltIn) {
  // An explicit --ola is an error here even when another destination is given.
  if (options.ola && !olaBuiltIn) return "--ola: this dmxout is built without OLA";
  if (!options.anyDestination()) {
    if (!olaBuiltIn) {
      return "no destination: this dmxout is built without OLA, so give --artnet ADDRESS or "
             "--sacn [ADDRESS]";
    }
    // Set before the ranges are checked, so that the default destination has its numbers checked
    // like one asked for.
    options.ola = true;
  }
  std::string error;
  // A range counts only for a destination in use: a number that sACN cannot take does no harm
  // while nothing goes out by sACN. The first error found is the one reported.
  if (options.ola) error = checkNumbers(options, options.olaUniverseNumber(), kOlaRange);
  if (error.empty() && !options.artNet.empty()) {
    error = checkNumbers(options, options.artNetPortAddress(), kArtNetRange);
  }
  if (error.empty() && options.anySacn()) {
    error = checkNumbers(options, options.sacnUniverseNumber(), kSacnRange);
  }
  if (!error.empty()) return error;
  // Only checks the text; options keeps it as it was typed.
  if (options.multicastInterface && !parseIpv4(*options.multicastInterface)) {
    return "--interface takes the IPv4 address of an interface, not '" +
           *options.multicastInterface + "'";
  }
  return {};
}

// Ties the CLI11 app to an Options. The callbacks hold this and references into options, so the
// Options must outlive the object, and the object must stay where it was built.
class CommandLine {
 public:
  explicit CommandLine(Options& options) : options(options) {
    app.description(kDescription);
    app.footer(kUniverseNotes);
    app.get_formatter()->column_width(34);
    addVersionFlag(app);
    addStreamOptions();
    addDestinationOptions();
  }

  void parse(std::span<const std::string_view> args) {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    // Thrown only once parse has returned, so that a request for help, which leaves parse as an
    // exception, comes before a bad --wide list.
    if (!wideError.empty()) throw CLI::ValidationError(wideError);
  }

  [[nodiscard]] std::string help() const { return app.help(); }
  [[nodiscard]] std::string reasonFor(const CLI::ParseError& error) const {
    return describeParseError(app, error);
  }

 private:
  // An option that takes a whole number in min-max into target, a number or an optional one; the
  // last one given counts.
  template <typename Target>
  CLI::Option* addWhole(const char* name, Target& target, std::uint64_t min, std::uint64_t max,
                        const char* description) {
    // Takes the value as text and leaves it to parseWhole, so that the strict reading and the
    // message with the range are the same for every such option. The callback keeps the name's
    // pointer and a reference to target, so both must live as long as the app; the calls pass
    // literals and fields of options.
    return app
        .add_option_function<std::string>(
            name,
            [name, &target, min, max](const std::string& text) {
              const auto number = parseWhole(text, min, max);
              if (!number) {
                throw CLI::ValidationError(std::string(name) + " must be a whole number from " +
                                           std::to_string(min) + " to " + std::to_string(max) +
                                           ", not '" + text + "'");
              }
              // Reached only with a number in min-max, so max must be one that Target can hold:
              // the cast would cut a larger one without a word.
              target = static_cast<Target>(*number);
            },
            description)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }

  void addStreamOptions() {
    app.add_option_function<std::string>(
           "--universes",
           [this](const std::string& text) {
             const std::string error = parseUniverseList(text, options.universes);
             if (!error.empty()) throw CLI::ValidationError(error);
           },
           "the universes to send, 1-64, e.g. 1-4 or 1,3,9-12: each universe's block, each as "
           "a universe of its own (default 1)")
        ->type_name("LIST")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    addWhole("--universe", options.universe, 0, UINT32_MAX,
             "the number of the first universe at every destination not given its own "
             "(default: the first universe's own number, 1 without --universes)")
        ->type_name("N");
    addWhole("--rate", options.rate, 1, kMaxRate,
             "frames a second, 1-44 (default 44, the DMX512 maximum)")
        ->type_name("HZ");
    addWhole("--priority", options.priority, kMinPriority, kMaxPriority,
             "source priority for olad's and sACN receivers' merge, 0-200 (default 100)")
        ->type_name("P");
    // Each --wide takes one list and may be repeated. Without allow_extra_args(false) an option
    // with a vector would also swallow the plain arguments after its value.
    app.add_option_function<std::vector<std::string>>(
           "--wide",
           [this](const std::vector<std::string>& lists) {
             for (const std::string& list : lists) {
               // After a bad list the ones behind it are skipped, so the first error is the one
               // kept. It is not thrown here but by parse, at its end.
               if (wideError.empty()) wideError = addWideChannels(list, options.wide);
             }
           },
           "16-bit channels: CH's level drives slots CH (coarse) and CH+1 (fine)")
        ->type_name("CH[,CH...]")
        ->allow_extra_args(false);
    app.add_option_function<std::string>(
           "--master",
           [this](const std::string& text) {
             std::string reason;
             const auto master = GrandMaster::parse(text, reason);
             if (!master) throw CLI::ValidationError(reason);
             options.master = *master;
           },
           "a grand master, 0-1 or 0%-100%, that scales every slot; a --wide pair scales as one "
           "16-bit value (default 1)")
        ->type_name("LEVEL")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--blackout-on-exit", options.blackoutOnExit,
                 "send a universe of zeros before stopping");
    // Only noted here, as --status-interval may still follow; the final callback brings the two
    // together.
    app.add_flag("--verbose", verbose,
                 "print a status line every few seconds: frames sent, the last change, the "
                 "master and each destination's state");
    addWhole("--status-interval", options.statusSeconds, 1, 3600,
             "seconds between the status lines of --verbose, 1-3600 (default 5)")
        ->type_name("S");
  }

  void addDestinationOptions() {
    app.add_flag("--ola", options.ola, "send to olad on this machine (Linux builds with OLA)");
    addWhole("--ola-universe", options.olaUniverse, 0, UINT32_MAX,
             "the OLA universe of the first universe, if not --universe")
        ->type_name("N");
    app.add_option("--artnet", options.artNet,
                   "send ArtDmx to a node's address or name, or a broadcast address; repeatable")
        ->type_name("ADDRESS")
        ->allow_extra_args(false);
    app.add_option_function<std::string>(
           "--artnet-universe",
           [this](const std::string& text) {
             options.artNetUniverse = parsePortAddress(text);
             // An empty result is the sign of a bad text. It must not stay in options, where it
             // would look like a number that was not given.
             if (!options.artNetUniverse) {
               throw CLI::ValidationError("--artnet-universe",
                                          "takes a Port-Address 0-32767 or NET:SUBNET:UNIVERSE, "
                                          "not '" +
                                              text + "'");
             }
           },
           "the Art-Net Port-Address of the first universe, 0-32767 or NET:SUBNET:UNIVERSE, if not "
           "--universe")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The address may be left out, and the final callback takes an empty entry for multicast.
    // take_all keeps the entries of every --sacn, and allow_extra_args(false) holds each one to a
    // single address.
    app.add_option("--sacn", sacn,
                   "send sACN: multicast to 239.255.hi.lo of the universe (also when ADDRESS is "
                   "that group), or unicast to ADDRESS; repeatable")
        ->type_name("[ADDRESS]")
        ->expected(0, 1)
        ->take_all()
        ->allow_extra_args(false);
    // Accepts more than sACN's range on purpose of the later check: checkNumbers also knows how
    // long the list is, and judges the first and last number together when sACN is in use.
    addWhole("--sacn-universe", options.sacnUniverse, 0, UINT32_MAX,
             "the sACN universe of the first universe, 1-63999, if not --universe")
        ->type_name("N");
    app.add_option("--interface", options.multicastInterface,
                   "the IPv4 address of the interface sACN multicast leaves by (with sACN "
                   "multicast only)")
        ->type_name("ADDRESS");
    addWhole("--ttl", options.ttl, 1, 255,
             "the hop limit of sACN multicast, 1-255 (default 1; with sACN multicast only)")
        ->type_name("HOPS");
    app.add_option_function<std::string>(
           "--cid",
           [this](const std::string& text) {
             options.cid = parseCid(text);
             if (!options.cid) {
               throw CLI::ValidationError("--cid", "takes a UUID, not '" + text + "'");
             }
           },
           "the sACN source's CID, a UUID (default: made from the host name and the first sACN "
           "universe)")
        ->type_name("UUID")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.final_callback([this] {
      // By now all options have been read, so their order does not matter. The option starts at 1,
      // so 0 means that no interval was given, and only then does --verbose bring in the default.
      if (verbose && options.statusSeconds == 0) options.statusSeconds = kDefaultStatusSeconds;
      // The entries may be mixed: one --sacn without an address and one with it ask for multicast
      // and unicast together. Several without an address ask for multicast just once.
      for (const std::string& address : sacn) {
        if (address.empty()) {
          options.sacnMulticast = true;
        } else {
          options.sacnUnicast.push_back(address);
        }
      }
    });
  }

  Options& options;
  CLI::App app{"", "dmxout"};
  // The values of --sacn as CLI11 read them, until the final callback sorts them into options.
  std::vector<std::string> sacn;
  bool verbose = false;
  // The first error in a --wide list, held until parse can throw it; empty while there is none.
  std::string wideError;
};

}  // namespace

std::vector<std::uint32_t> Options::numbersFrom(std::uint32_t first) const {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(universes.size());
  // Keeps the gaps of the list: universes 1, 3 and 9 from first 10 give 10, 12 and 18. The list
  // must not be empty. For a destination in use, checkNumbers has ruled out a last number that
  // would wrap.
  for (const unsigned u : universes) numbers.push_back(first + (u - universes.front()));
  return numbers;
}

ParsedOptions parseOptions(std::span<const std::string_view> args, bool olaBuiltIn) {
  Options options;
  CommandLine commandLine(options);
  ParsedOptions result;
  try {
    // CLI11 reports help and version by exceptions that derive from ParseError, so their handlers
    // have to stand before the general one.
    commandLine.parse(args);
  } catch (const CLI::CallForHelp&) {
    result.help = commandLine.help();
    return result;
  } catch (const CLI::CallForVersion& version) {
    result.help = std::string(version.what()) + "\n";
    return result;
  } catch (const CLI::ParseError& error) {
    result.error = commandLine.reasonFor(error);
    return result;
  }
  // May still change options, by making olad the default, so they are copied into the result only
  // afterwards.
  result.error = checkCombination(options, olaBuiltIn);
  if (result.error.empty()) result.options = options;
  return result;
}

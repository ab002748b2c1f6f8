#include "tools/dmxout/options.h"

#include <CLI/CLI.hpp>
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
    "Art-Net nodes and to sACN (E1.31) receivers, to several at once if asked.";

constexpr const char* kUniverseNotes =
    "Universes: --universe N is OLA universe N, Art-Net Port-Address N (net N/256, sub-net "
    "N/16 % 16, universe N % 16) and sACN universe N; Art-Net takes 0-32767, sACN 1-63999. Where a "
    "console numbers differently (Art-Net universe 0 is often sACN universe 1), give a "
    "destination its own number with --ola-universe, --artnet-universe or --sacn-universe.\n"
    "With no destination, dmxout sends to olad where it is built with OLA.";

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
  const auto net = parseWhole(text.substr(0, first), 0, 0x7F);
  const auto subNet = parseWhole(text.substr(first + 1, second - first - 1), 0, 0xF);
  const auto universe = parseWhole(text.substr(second + 1), 0, 0xF);
  if (!net || !subNet || !universe) return std::nullopt;
  return static_cast<std::uint32_t>((*net << 8) | (*subNet << 4) | *universe);
}

std::string rangeError(const char* destination, std::uint32_t universe, const char* range,
                       const char* ownOption) {
  return std::string("universe ") + std::to_string(universe) + " is outside " + destination +
         "'s range " + range + " (give " + destination + " a number of its own with " + ownOption +
         ")";
}

// The checks that span several options; answers the error, empty when all is well.
std::string checkCombination(Options& options, bool olaBuiltIn) {
  if (options.ola && !olaBuiltIn) return "--ola: this dmxout is built without OLA";
  if (!options.anyDestination()) {
    if (!olaBuiltIn) {
      return "no destination: this dmxout is built without OLA, so give --artnet ADDRESS or "
             "--sacn [ADDRESS]";
    }
    options.ola = true;
  }
  if (!options.artNet.empty() && options.artNetPortAddress() > kMaxArtNetPortAddress) {
    return rangeError("Art-Net", options.artNetPortAddress(), "0-32767", "--artnet-universe");
  }
  const std::uint32_t sacn = options.sacnUniverseNumber();
  if (options.anySacn() && (sacn < kMinSacnUniverse || sacn > kMaxSacnUniverse)) {
    return rangeError("sACN", sacn, "1-63999", "--sacn-universe");
  }
  if (options.multicastInterface && !parseIpv4(*options.multicastInterface)) {
    return "--interface takes the IPv4 address of an interface, not '" +
           *options.multicastInterface + "'";
  }
  return {};
}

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
              target = static_cast<Target>(*number);
            },
            description)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }

  void addStreamOptions() {
    addWhole("--universe", options.universe, 0, UINT32_MAX,
             "the universe of every destination not given its own (default 1)")
        ->type_name("N");
    addWhole("--rate", options.rate, 1, kMaxRate,
             "frames a second, 1-44 (default 44, the DMX512 maximum)")
        ->type_name("HZ");
    addWhole("--priority", options.priority, kMinPriority, kMaxPriority,
             "source priority for olad's and sACN receivers' merge, 0-200 (default 100)")
        ->type_name("P");
    app.add_option_function<std::vector<std::string>>(
           "--wide",
           [this](const std::vector<std::string>& lists) {
             for (const std::string& list : lists) {
               if (wideError.empty()) wideError = addWideChannels(list, options.wide);
             }
           },
           "16-bit channels: CH's level drives slots CH (coarse) and CH+1 (fine)")
        ->type_name("CH[,CH...]")
        ->allow_extra_args(false);
    app.add_flag("--blackout-on-exit", options.blackoutOnExit,
                 "send a universe of zeros before stopping");
    app.add_flag("--verbose", verbose,
                 "print a status line every few seconds: frames sent, the last change and each "
                 "destination's state");
    addWhole("--status-interval", options.statusSeconds, 1, 3600,
             "seconds between the status lines of --verbose, 1-3600 (default 5)")
        ->type_name("S");
  }

  void addDestinationOptions() {
    app.add_flag("--ola", options.ola, "send to olad on this machine (Linux builds with OLA)");
    addWhole("--ola-universe", options.olaUniverse, 0, UINT32_MAX,
             "the OLA universe, if not --universe")
        ->type_name("N");
    app.add_option("--artnet", options.artNet,
                   "send ArtDmx to a node's address or name, or a broadcast address; repeatable")
        ->type_name("ADDRESS")
        ->allow_extra_args(false);
    app.add_option_function<std::string>(
           "--artnet-universe",
           [this](const std::string& text) {
             options.artNetUniverse = parsePortAddress(text);
             if (!options.artNetUniverse) {
               throw CLI::ValidationError("--artnet-universe",
                                          "takes a Port-Address 0-32767 or NET:SUBNET:UNIVERSE, "
                                          "not '" +
                                              text + "'");
             }
           },
           "the Art-Net Port-Address, 0-32767 or NET:SUBNET:UNIVERSE, if not --universe")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--sacn", sacn,
                   "send sACN: multicast to 239.255.hi.lo of the universe, or unicast to ADDRESS; "
                   "repeatable")
        ->type_name("[ADDRESS]")
        ->expected(0, 1)
        ->take_all()
        ->allow_extra_args(false);
    addWhole("--sacn-universe", options.sacnUniverse, 0, UINT32_MAX,
             "the sACN universe, 1-63999, if not --universe")
        ->type_name("N");
    app.add_option("--interface", options.multicastInterface,
                   "the IPv4 address of the interface sACN multicast leaves by")
        ->type_name("ADDRESS");
    addWhole("--ttl", options.ttl, 1, 255, "the hop limit of sACN multicast, 1-255 (default 1)")
        ->type_name("HOPS");
    app.add_option_function<std::string>(
           "--cid",
           [this](const std::string& text) {
             options.cid = parseCid(text);
             if (!options.cid) {
               throw CLI::ValidationError("--cid", "takes a UUID, not '" + text + "'");
             }
           },
           "the sACN source's CID, a UUID (default: made from the host name and universe)")
        ->type_name("UUID")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.final_callback([this] {
      if (verbose && options.statusSeconds == 0) options.statusSeconds = kDefaultStatusSeconds;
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
  std::vector<std::string> sacn;
  bool verbose = false;
  std::string wideError;
};

}  // namespace

ParsedOptions parseOptions(std::span<const std::string_view> args, bool olaBuiltIn) {
  Options options;
  CommandLine commandLine(options);
  ParsedOptions result;
  try {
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
  result.error = checkCombination(options, olaBuiltIn);
  if (result.error.empty()) result.options = options;
  return result;
}

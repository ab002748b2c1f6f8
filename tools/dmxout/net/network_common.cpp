/*
 * Converts IPv4 addresses between dotted text and one number whose top byte is the first part, for
 * both platforms' socket code.
 */
#include <charconv>

#include "tools/dmxframe/read_only_block.h"
#include "tools/dmxout/net/network.h"

std::string formatIpv4(Ipv4Address address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<Ipv4Address> parseIpv4(std::string_view text) noexcept {
  Ipv4Address address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    const auto digits = static_cast<std::size_t>(stop - text.data());
    // from_chars takes no sign or space for an unsigned value, and the digit limit refuses "0001";
    // "010" passes as decimal 10.
    if (status != std::errc{} || digits == 0 || digits > 3 || value > 255) return std::nullopt;
    address = (address << 8) | value;
    text.remove_prefix(digits);
  }
  // Whatever follows the fourth part, as in "1.2.3.4.5", refuses the whole text.
  if (!text.empty()) return std::nullopt;
  return address;
}

// First parts 224 to 239 share the top bits 1110.
bool isMulticast(Ipv4Address address) noexcept { return (address >> 28) == 0xE; }

// Winsock's error codes are system error codes like any other: FormatMessage knows them.
std::string describeNetworkError(int error) { return describeSystemError(error); }

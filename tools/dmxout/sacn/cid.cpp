/*
 * Makes, reads and writes the 16-byte identifier of an sACN source. Derivation hashes a text built
 * from the host name and universe twice and joins the two 64-bit results, so equal inputs give
 * equal identifiers with nothing stored. Parsing and formatting share one table of dash positions,
 * so formatted text parses back to the same bytes.
 */
#include "tools/dmxout/sacn/cid.h"

#include <cstddef>

namespace {

// 64-bit FNV-1a of the text, from the given basis; two bases give the 128 bits.
std::uint64_t fnv1a(std::string_view text, std::uint64_t basis) noexcept {
  constexpr std::uint64_t kPrime = 0x100000001B3ULL;
  std::uint64_t hash = basis;
  for (const char c : text) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the
    // hash would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
  return hash;
}

int hexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::size_t kCidTextLength = 36;

bool isDashPosition(std::size_t index) noexcept {
  return index == 8 || index == 13 || index == 18 || index == 23;
}

}  // namespace

Cid deriveCid(std::string_view hostName, std::uint32_t universe) noexcept {
  // This text is part of the identity: changing its words or their order gives every source a new
  // CID.
  std::string key = "dmxout sACN source ";
  key += std::to_string(universe);
  key += " on ";
  key += hostName;
  // The second basis is the first with its 32-bit halves swapped.
  const std::uint64_t halves[2] = {fnv1a(key, 0xCBF29CE484222325ULL),
                                   fnv1a(key, 0x84222325CBF29CE4ULL)};
  Cid cid{};
  for (std::size_t i = 0; i < cid.size(); ++i) {
    // Most significant byte first: byte 0 is shifted by 56, byte 7 by 0, and byte 8 starts the
    // second half.
    cid[i] = static_cast<std::uint8_t>(halves[i / 8] >> (8 * (7 - i % 8)));
  }
  cid[6] = static_cast<std::uint8_t>((cid[6] & 0x0F) | 0x80);  // version 8: custom
  cid[8] = static_cast<std::uint8_t>((cid[8] & 0x3F) | 0x80);  // the RFC variant
  return cid;
}

std::optional<Cid> parseCid(std::string_view text) noexcept {
  if (text.size() != kCidTextLength) return std::nullopt;
  Cid cid{};
  // Counts hex digits only, not dashes; 36 characters less 4 dashes leave 32 digits, which exactly
  // fill the 16 bytes.
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isDashPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int digit = hexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    // The first digit of a pair is the high half: "a1" stores 0xA0, then adds 0x01.
    const auto shift = nibble % 2 == 0 ? 4 : 0;
    cid[nibble / 2] = static_cast<std::uint8_t>(cid[nibble / 2] | (digit << shift));
    ++nibble;
  }
  return cid;
}

std::string formatCid(const Cid& cid) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(kCidTextLength);
  for (const std::uint8_t byte : cid) {
    // The dash itself moves the size off the position, from 8 to 9, so each one is written once.
    if (isDashPosition(text.size())) text += '-';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

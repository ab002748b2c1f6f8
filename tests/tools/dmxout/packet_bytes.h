/*
 * Helpers that pick big-endian integers and byte runs out of a packet so tests can compare them
 * with expected values. Offsets count from the packet's first byte and are not bounds-checked.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reading the bytes of a sent packet, as a receiver decodes them.
inline unsigned big16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (static_cast<unsigned>(bytes[at]) << 8) | bytes[at + 1];
}

inline std::uint32_t big32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(big16(bytes, at)) << 16) | big16(bytes, at + 2);
}

// Copies the half-open range from at to at + count, which must not pass the end of bytes.
inline std::vector<std::uint8_t> slice(std::span<const std::uint8_t> bytes, std::size_t at,
                                       std::size_t count) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
          bytes.begin() + static_cast<std::ptrdiff_t>(at + count)};
}

inline std::vector<std::uint8_t> textBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

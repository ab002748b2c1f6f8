#pragma once

#include <cstdint>

// Multi-byte fields of the wire formats are kept as byte arrays, so that the records have no
// padding and no byte order of their own; these write them.

inline void putBigEndian16(std::uint8_t (&field)[2], unsigned value) noexcept {
  field[0] = static_cast<std::uint8_t>(value >> 8);
  field[1] = static_cast<std::uint8_t>(value);
}

inline void putBigEndian32(std::uint8_t (&field)[4], std::uint32_t value) noexcept {
  field[0] = static_cast<std::uint8_t>(value >> 24);
  field[1] = static_cast<std::uint8_t>(value >> 16);
  field[2] = static_cast<std::uint8_t>(value >> 8);
  field[3] = static_cast<std::uint8_t>(value);
}

inline void putLittleEndian16(std::uint8_t (&field)[2], unsigned value) noexcept {
  field[0] = static_cast<std::uint8_t>(value);
  field[1] = static_cast<std::uint8_t>(value >> 8);
}

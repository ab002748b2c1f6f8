#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/vst_types.h"

// Reads a fuzzer's input as the script of a host session. Every value is taken from the front of
// the input, little-endian; once the input is used up every read answers 0, so any input, of any
// length, is a valid script. Every reader can reach every value of its type.
class HostScript {
 public:
  HostScript(const std::uint8_t* data, std::size_t size) noexcept : data(data), size(size) {}

  [[nodiscard]] bool done() const noexcept { return at >= size; }

  std::uint8_t byte() noexcept { return at < size ? data[at++] : 0; }

  template <typename Integer>
  Integer raw() noexcept {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
      bits |= std::uint64_t{byte()} << (8 * i);
    }
    return static_cast<Integer>(bits);
  }

  // Integers are taken whole, as wide as the call's argument: the fuzzer's comparison tracing
  // finds the values the plug-in compares an argument with and writes them straight into the
  // argument's bytes.
  VstInt32 opcode() noexcept { return raw<VstInt32>(); }
  VstInt32 index() noexcept { return raw<VstInt32>(); }
  VstIntPtr integer() noexcept { return raw<VstIntPtr>(); }

  // A float: one of the values where formatting and conversions break, or any bit pattern.
  float real() noexcept {
    const std::uint8_t choice = byte();
    if (choice < kFloatEdges.size() * 4) return kFloatEdges[choice % kFloatEdges.size()];
    return std::bit_cast<float>(raw<std::uint32_t>());
  }

 private:
  static constexpr std::array<float, 20> kFloatEdges{
      0.0F,
      -0.0F,
      1.0F,
      0.5F,
      -0.5F,
      1.5F,
      0.999999F,
      std::numeric_limits<float>::quiet_NaN(),
      -std::numeric_limits<float>::quiet_NaN(),
      std::numeric_limits<float>::signaling_NaN(),
      std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::min(),
      std::numeric_limits<float>::denorm_min(),
      -std::numeric_limits<float>::denorm_min(),
      std::numeric_limits<float>::max(),
      std::numeric_limits<float>::lowest(),
      392156.875F,  // its product reaches 100000000: shown as "Huge!"
      -39215.69F,   // its product lies below -9999999: shown as "-Huge!"
      8421505.0F,   // its product lies beyond the int32 range
  };

  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

#include "tools/common/universe.h"

int dmxValue(float entry) noexcept {
  if (!(entry > 0.0F)) return 0;  // negative, zero or NaN
  if (entry >= 255.0F) return 255;
  return static_cast<int>(entry);
}

std::uint16_t wideValue(float entry) noexcept {
  constexpr double kWideMax = 65535.0;
  // 65535 / 255: one step of the published scale in 16-bit units.
  constexpr double kWidePerEntry = 257.0;
  if (!(entry > 0.0F)) return 0;  // negative, zero or NaN
  const double value = static_cast<double>(entry) * kWidePerEntry;
  if (value >= kWideMax) return 0xFFFF;
  return static_cast<std::uint16_t>(value);
}

namespace {

// dmxValue without a branch, so that the compiler converts many entries at once: a frame is
// converted for every universe at every tick. The comparisons put NaN at 0.
inline std::uint8_t slotOf(float entry) noexcept {
  const float positive = entry > 0.0F ? entry : 0.0F;
  const float clamped = positive < 255.0F ? positive : 255.0F;
  return static_cast<std::uint8_t>(static_cast<int>(clamped));
}

}  // namespace

Universe toUniverse(std::span<const float, kChannelCount> entries,
                    const WideChannels& wide) noexcept {
  Universe slots;
  for (std::size_t i = 0; i < kChannelCount; ++i) slots[i] = slotOf(entries[i]);
  if (wide.none()) return slots;
  // The last channel has no fine slot after it; options never mark it wide.
  for (std::size_t i = 0; i + 1 < kChannelCount; ++i) {
    if (!wide.test(i)) continue;
    const std::uint16_t value = wideValue(entries[i]);
    slots[i] = static_cast<std::uint8_t>(value >> 8);
    slots[i + 1] = static_cast<std::uint8_t>(value & 0xFF);
  }
  return slots;
}

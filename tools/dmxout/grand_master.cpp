/*
 * Turns a typed level into whole millionths, scales slot values by it and prints it as a
 * percentage. Floating point ends in parse. From there apply and text use the stored integer
 * alone.
 */
#include "tools/dmxout/grand_master.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// A decimal number, the whole text, in the C locale whatever the user's.
std::optional<double> parseDecimal(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so comparing stop with end refuses
  // "0.5x".
  if (text.empty() || status != std::errc{} || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<GrandMaster> GrandMaster::parse(std::string_view text, std::string& reason) {
  const bool percent = text.ends_with('%');
  const std::optional<double> number =
      parseDecimal(percent ? text.substr(0, text.size() - 1) : text);
  const double top = percent ? 100.0 : 1.0;
  // NaN fails both comparisons.
  if (!number || !(*number >= 0.0 && *number <= top)) {
    reason = "--master takes a level from 0 to 1 (0.5) or from 0% to 100% (50%), not '" +
             std::string(text) + "'";
    return std::nullopt;
  }
  return GrandMaster(static_cast<std::uint32_t>(std::llround(*number / top * kFull)));
}

void GrandMaster::apply(Universe& slots, const WideChannels& wide) const noexcept {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // The last slot has no fine partner, so it scales as 8 bits even if marked wide.
    if (!wide.test(i) || i + 1 == slots.size()) {
      slots[i] = static_cast<std::uint8_t>(scaled(slots[i]));
      continue;
    }
    // At 50%, the pair 255, 255 is 65535, which scales to 32768 and goes out as 128, 0.
    const std::uint32_t value = scaled((std::uint32_t{slots[i]} << 8) | slots[i + 1]);
    slots[i] = static_cast<std::uint8_t>(value >> 8);
    slots[i + 1] = static_cast<std::uint8_t>(value & 0xFF);
    ++i;  // the fine slot went with its coarse one
  }
}

std::string GrandMaster::text() const {
  // Millionths are percent with four decimals.
  constexpr std::uint32_t kPerPercent = 10'000;
  std::string text = std::to_string(millionths / kPerPercent);
  // Adding 10000 keeps the leading zeros: 120500 leaves 500, then "10500", "0500" and finally
  // "05", giving 12.05%.
  std::string decimals = std::to_string(kPerPercent + millionths % kPerPercent).substr(1);
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  if (!decimals.empty()) text += "." + decimals;
  return text + "%";
}

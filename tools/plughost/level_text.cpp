#include "tools/plughost/level_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "tools/plughost/numbers.h"

namespace {

constexpr float kEntryScale = 255.0F;
constexpr int kHighestDmxValue = 255;
// How far from entry / 255 the level that gives entry back can lie, in steps of one float.
constexpr int kNeighbours = 4;

// A decimal number in any form ("0.5", ".25", "1e-300"); nothing for other text.
std::optional<double> parseDecimal(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value);
  if (text.empty() || stop != end) return std::nullopt;
  // Too small or too large for a double: 1e-400 is a level of 0, 1e400 is far above 1.
  if (status == std::errc::result_out_of_range) {
    return std::strtod(std::string(text).c_str(), nullptr);
  }
  if (status != std::errc()) return std::nullopt;
  return value;
}

std::string notALevel(std::string_view text) {
  return "'" + std::string(text) + "' is not a level (" + kLevelForms + ")";
}

std::optional<float> dmxValueLevel(std::string_view text, std::string_view digits,
                                   std::string& reason) {
  const std::optional<int> value = parseNumber<int>(digits);
  if (!value) {
    reason = parseDecimal(digits)
                 ? "level " + std::string(text) + ": a DMX value is a whole number from @0 to @255"
                 : notALevel(text);
    return std::nullopt;
  }
  if (*value < 0 || *value > kHighestDmxValue) {
    reason = "level " + std::string(text) + " out of range (@0 to @255)";
    return std::nullopt;
  }
  return levelForEntry(static_cast<float>(*value));
}

std::optional<float> fractionLevel(std::string_view text, std::string_view number, double scale,
                                   const char* bounds, std::string& reason) {
  const std::optional<double> value = parseDecimal(number);
  if (!value) {
    reason = notALevel(text);
    return std::nullopt;
  }
  const double level = *value / scale;
  if (!(level >= 0.0 && level <= 1.0)) {
    reason = "level " + std::string(text) + " out of range (" + bounds + ")";
    return std::nullopt;
  }
  return static_cast<float>(level);
}

}  // namespace

std::optional<float> parseLevelText(std::string_view text, std::string& reason) {
  if (text.starts_with('@')) return dmxValueLevel(text, text.substr(1), reason);
  if (text.ends_with('%')) {
    return fractionLevel(text, text.substr(0, text.size() - 1), 100.0, "0% to 100%", reason);
  }
  return fractionLevel(text, text, 1.0, "0 to 1", reason);
}

float levelForEntry(float entry) {
  const float guess = entry / kEntryScale;
  if (!std::isfinite(entry)) return guess;
  // The display text cuts the exact product, so a level whose product rounds up to entry but
  // lies just below it would show one less: that one is taken only when no other fits.
  float roundingUp = guess;
  bool roundsUp = false;
  float candidate = guess;
  for (int step = 0; step < kNeighbours; ++step) candidate = std::nextafter(candidate, -1.0F);
  for (int step = -kNeighbours; step <= kNeighbours; ++step) {
    // Compared bit for bit, so that an entry of 0 gives +0 back, never -0.
    if (std::bit_cast<std::uint32_t>(candidate * kEntryScale) ==
        std::bit_cast<std::uint32_t>(entry)) {
      if (static_cast<double>(candidate) * kEntryScale >= entry) return candidate;
      if (!roundsUp) roundingUp = candidate;
      roundsUp = true;
    }
    candidate = std::nextafter(candidate, 2.0F);
  }
  return roundingUp;
}

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/effect_core.h"
#include "host/text_buffer.h"

// The value-to-text formatters. Every text fits the 8 characters a host allows a parameter's
// display text, so the caller's buffer needs 9 bytes. All arithmetic is IEEE double precision in
// a fixed order, and digits are cut, never rounded, so every build shows the same texts.

namespace {

constexpr std::size_t kDisplayChars = 8;
constexpr std::size_t kDisplayBytes = kDisplayChars + 1;

// Largest magnitudes formatFloat shows as digits: with a minus sign the budget holds one digit
// less.
constexpr double kFloatLimit = 99999999.0;
constexpr double kNegativeFloatLimit = 9999999.0;

// From these magnitudes upward the integer part alone fills the budget (7 digits and the point,
// or 6 after a minus sign), so the value is shown as a whole number without a point.
constexpr double kWholeFloatFrom = 10000000.0;
constexpr double kNegativeWholeFloatFrom = 1000000.0;

// The digit loop steps by multiplying with the double nearest to 0.1 rather than dividing by 10.
constexpr double kDigitStep = 0.1;
constexpr double kDigitBase = 10.0;

// Exact powers of ten for the fraction digits, independent of the runtime's pow.
constexpr std::array<double, kDisplayChars + 1> kPowersOfTen{1e0, 1e1, 1e2, 1e3, 1e4,
                                                             1e5, 1e6, 1e7, 1e8};

constexpr VstInt32 kIntegerHugeFrom = 100000000;
constexpr VstInt32 kIntegerLowest = -9999999;

constexpr double kDecibelFactor = 20.0;
constexpr double kMillisecondsPerSecond = 1000.0;

// From this magnitude upward rounding a double to the nearest float32 gives an infinity.
constexpr double kFloatOverflowFrom = 0x1.ffffffp127;

constexpr const char kHuge[] = "Huge!";
constexpr const char kNegativeHuge[] = "-Huge!";
constexpr const char kNotANumber[] = "NaN";
constexpr const char kMinusInfinity[] = "-oo";

// value rounded to the nearest float32, infinities included, without a conversion whose result
// the language leaves undefined.
float narrowToFloat(double value) noexcept {
  if (value >= kFloatOverflowFrom) return HUGE_VALF;
  if (value <= -kFloatOverflowFrom) return -HUGE_VALF;
  return static_cast<float>(value);
}

// The lowest decimal digit of a non-negative finite value below 1e9.
char lowestDigit(double value) noexcept {
  return static_cast<char>('0' + static_cast<int>(std::fmod(value, kDigitBase)));
}

// Writes sign, integer digits, point and fraction digits of an in-range magnitude whose integer
// part fits the budget.
void writeDigits(double magnitude, bool negative, char* text) noexcept {
  std::array<char, kDisplayBytes> built{};
  std::size_t chars = negative ? 1 : 0;

  // Integer digits, built backwards from the units digit, which is always present.
  std::array<char, kDisplayChars> integerDigits{};
  std::size_t integerCount = 0;
  double whole = std::floor(magnitude);
  integerDigits[integerCount++] = lowestDigit(whole);
  whole *= kDigitStep;
  chars += 2;  // the units digit and the point
  while (whole >= 1.0 && chars < kDisplayChars) {
    integerDigits[integerCount++] = lowestDigit(whole);
    whole *= kDigitStep;
    ++chars;
  }

  std::size_t at = 0;
  if (negative) built[at++] = '-';
  while (integerCount > 0) built[at++] = integerDigits[--integerCount];
  built[at++] = '.';

  // Fraction digits, produced from the last place towards the point.
  const std::size_t places = kDisplayChars - chars;
  double scaled = kPowersOfTen[places] * std::fmod(magnitude, 1.0);
  for (std::size_t place = places; place > 0; --place) {
    built[at + place - 1] = lowestDigit(scaled);
    scaled *= kDigitStep;
  }
  at += places;
  built[at] = '\0';
  copyText(text, built.data(), kDisplayBytes);
}

// Writes the integer part of a magnitude whose digits alone fill the budget, without a point.
void writeWholeNumber(double magnitude, bool negative, char* text) noexcept {
  std::array<char, kDisplayBytes> built{};
  const auto whole = static_cast<int>(std::floor(magnitude));
  (void)std::snprintf(built.data(), built.size(), "%s%d", negative ? "-" : "", whole);
  copyText(text, built.data(), kDisplayBytes);
}

// The text "%7d" gives for a value from kIntegerLowest to kIntegerHugeFrom - 1: the digits
// right-aligned in 7 characters behind a minus sign for a negative value, 8 characters for the
// widest values. Built here rather than by snprintf, which costs more than all the rest of a
// display request but the publication of the frame.
void writeInteger(VstInt32 value, char* text) noexcept {
  if (text == nullptr) return;
  constexpr std::size_t kWidth = 7;
  std::array<char, kDisplayBytes> built{};
  std::size_t at = kDisplayChars;  // built right to left, the terminator at the end
  // The range stops above the int32 bounds, so the negation cannot overflow.
  auto magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
  do {
    built[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) built[--at] = '-';
  while (kDisplayChars - at < kWidth) built[--at] = ' ';
  std::memcpy(text, built.data() + at, kDisplayBytes - at);
}

}  // namespace

void EffectCore::formatDecibels(float value, char* text) noexcept {
  if (value <= 0.0F) {
    copyText(text, kMinusInfinity, sizeof kMinusInfinity);
    return;
  }
  formatFloat(narrowToFloat(kDecibelFactor * std::log10(static_cast<double>(value))), text);
}

void EffectCore::formatHertz(float samples, char* text) noexcept {
  const double rate = getSampleRate();
  if (samples == 0.0F) {
    formatFloat(0.0F, text);
    return;
  }
  formatFloat(narrowToFloat(rate / static_cast<double>(samples)), text);
}

void EffectCore::formatMilliseconds(float samples, char* text) noexcept {
  const double milliseconds = static_cast<double>(samples) * kMillisecondsPerSecond;
  formatFloat(narrowToFloat(milliseconds / static_cast<double>(getSampleRate())), text);
}

void EffectCore::formatFloat(float value, char* text) noexcept {
  if (std::isnan(value)) {
    copyText(text, kNotANumber, sizeof kNotANumber);
    return;
  }
  const bool negative = value < 0.0F;
  const double magnitude = negative ? -static_cast<double>(value) : static_cast<double>(value);
  if (magnitude > (negative ? kNegativeFloatLimit : kFloatLimit)) {
    if (negative) {
      copyText(text, kNegativeHuge, sizeof kNegativeHuge);
    } else {
      copyText(text, kHuge, sizeof kHuge);
    }
    return;
  }
  // The digit loop would drop the highest digit of these and show a different number.
  if (magnitude >= (negative ? kNegativeWholeFloatFrom : kWholeFloatFrom)) {
    writeWholeNumber(magnitude, negative, text);
    return;
  }
  writeDigits(magnitude, negative, text);
}

void EffectCore::formatInteger(VstInt32 value, char* text) noexcept {
  if (value >= kIntegerHugeFrom) {
    copyText(text, kHuge, sizeof kHuge);
    return;
  }
  // Below this "%7d" needs more than 8 characters; a cut text would show a different number.
  if (value < kIntegerLowest) {
    copyText(text, kNegativeHuge, sizeof kNegativeHuge);
    return;
  }
  writeInteger(value, text);
}

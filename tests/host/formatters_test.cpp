#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "host/effect_core.h"
#include "tests/support/plain_effect.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

enum class Formatter { Decibels, Hertz, Milliseconds, Float, Integer };

struct FormatCase {
  Formatter formatter;
  double argument;  // narrowed to the formatter's argument type
  const char* text;
  float sampleRate = 44100.0F;

  friend void PrintTo(const FormatCase& c, std::ostream* os) {
    static constexpr const char* kNames[] = {"Decibels", "Hertz", "Milliseconds", "Float",
                                             "Integer"};
    *os << "format" << kNames[static_cast<int>(c.formatter)] << "(" << c.argument << ") at rate "
        << c.sampleRate;
  }
};

void format(EffectCore& core, const FormatCase& c, char* text) {
  const auto value = static_cast<float>(c.argument);
  switch (c.formatter) {
    case Formatter::Decibels: core.formatDecibels(value, text); break;
    case Formatter::Hertz: core.formatHertz(value, text); break;
    case Formatter::Milliseconds: core.formatMilliseconds(value, text); break;
    case Formatter::Float: core.formatFloat(value, text); break;
    case Formatter::Integer: core.formatInteger(static_cast<VstInt32>(c.argument), text); break;
  }
}

class Formatters : public ::testing::TestWithParam<FormatCase> {};

// Every text goes into a buffer the host filled beforehand: the formatter writes the text and
// its terminator and not one byte more.
TEST_P(Formatters, WriteExactlyTheTextAndItsTerminator) {
  const FormatCase& c = GetParam();
  PlainCore core(nullptr, 1, 1);
  core.setSampleRate(c.sampleRate);
  std::array<char, 32> buffer;
  buffer.fill('x');
  format(core, c, buffer.data());
  const std::size_t length = std::strlen(c.text);
  ASSERT_LE(length, 8U);
  EXPECT_EQ(std::string(buffer.data()), c.text);
  for (std::size_t i = length + 1; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 'x') << i;
}

using F = Formatter;

INSTANTIATE_TEST_SUITE_P(
    Worked, Formatters,
    ::testing::Values(
        // formatFloat, in range.
        FormatCase{F::Float, 0.0, "0.000000"}, FormatCase{F::Float, -0.0, "0.000000"},
        FormatCase{F::Float, 1.0, "1.000000"}, FormatCase{F::Float, -1.0, "-1.00000"},
        FormatCase{F::Float, 0.5, "0.500000"}, FormatCase{F::Float, -0.25, "-0.25000"},
        FormatCase{F::Float, 0.1, "0.100000"}, FormatCase{F::Float, 0.7, "0.699999"},
        FormatCase{F::Float, 0.999, "0.999000"}, FormatCase{F::Float, 3.14159265, "3.141592"},
        FormatCase{F::Float, 123.456, "123.4560"}, FormatCase{F::Float, -123.456, "-123.456"},
        FormatCase{F::Float, 65535.0, "65535.00"}, FormatCase{F::Float, 1234567.75, "1234567."},
        FormatCase{F::Float, 9999999.0, "9999999."}, FormatCase{F::Float, -999999.875, "-999999."},
        FormatCase{F::Float, 0.0000001, "0.000000"}, FormatCase{F::Float, -0.0000001, "-0.00000"},
        // formatFloat: integer parts that fill the budget are shown whole.
        FormatCase{F::Float, 10000000.0, "10000000"}, FormatCase{F::Float, 12345678.0, "12345678"},
        FormatCase{F::Float, 99999992.0, "99999992"},  // the largest float32 within the limit
        FormatCase{F::Float, -1000000.0, "-1000000"}, FormatCase{F::Float, -1234567.0, "-1234567"},
        FormatCase{F::Float, -9999999.0, "-9999999"},
        // formatFloat beyond its limits, and NaN.
        FormatCase{F::Float, 100000000.0, "Huge!"}, FormatCase{F::Float, 3.0e38, "Huge!"},
        FormatCase{F::Float, kInf, "Huge!"}, FormatCase{F::Float, -10000000.0, "-Huge!"},
        FormatCase{F::Float, -kInf, "-Huge!"}, FormatCase{F::Float, kNaN, "NaN"},
        // formatDecibels.
        FormatCase{F::Decibels, 1.0, "0.000000"}, FormatCase{F::Decibels, 0.5, "-6.02059"},
        FormatCase{F::Decibels, 2.0, "6.020599"}, FormatCase{F::Decibels, 10.0, "20.00000"},
        FormatCase{F::Decibels, 0.0, "-oo"}, FormatCase{F::Decibels, -0.0, "-oo"},
        FormatCase{F::Decibels, -1.0, "-oo"}, FormatCase{F::Decibels, kNaN, "NaN"},
        FormatCase{F::Decibels, kInf, "Huge!"},
        // formatHertz.
        FormatCase{F::Hertz, 100.0, "441.0000"}, FormatCase{F::Hertz, 1.0, "44100.00"},
        FormatCase{F::Hertz, 0.0, "0.000000"}, FormatCase{F::Hertz, -0.0, "0.000000"},
        FormatCase{F::Hertz, 1.0e-45, "Huge!"},  // the quotient is beyond every float32
        // formatMilliseconds, also with a sample rate of 0 that nothing guards.
        FormatCase{F::Milliseconds, 441.0, "10.00000"},
        FormatCase{F::Milliseconds, 100.0, "2.267573"},
        FormatCase{F::Milliseconds, 44100.0, "1000.000"},
        FormatCase{F::Milliseconds, 441.0, "Huge!", 0.0F},
        FormatCase{F::Milliseconds, 0.0, "NaN", 0.0F},
        // formatInteger.
        FormatCase{F::Integer, 0, "      0"}, FormatCase{F::Integer, 255, "    255"},
        FormatCase{F::Integer, -1, "     -1"}, FormatCase{F::Integer, 1234567, "1234567"},
        FormatCase{F::Integer, 12345678, "12345678"}, FormatCase{F::Integer, -9999999, "-9999999"},
        FormatCase{F::Integer, 99999999, "99999999"}, FormatCase{F::Integer, 100000000, "Huge!"},
        FormatCase{F::Integer, 2147483647, "Huge!"}, FormatCase{F::Integer, -10000000, "-Huge!"},
        FormatCase{F::Integer, -2147483648.0, "-Huge!"}));

// Texts of in-range values are exactly 8 characters, and their integer digits are those of the
// value's integer part: the digit steps never lose or carry a digit.
TEST(FormatFloat, KeepsTheIntegerDigitsOfEveryMagnitude) {
  PlainCore core(nullptr, 1, 1);
  std::vector<float> values;
  // Magnitudes from 1e-6 to 1e7 in steps of 37 %, each with a few fractions added.
  for (int step = 0; step < 70; ++step) {
    const double magnitude = 1.0e-6 * std::pow(1.37, step);
    for (const double offset : {0.0, 0.001, 0.5, 0.999}) {
      const double value = magnitude + offset;
      if (value >= 1.0e7) continue;
      values.push_back(static_cast<float>(value));
      if (value < 1.0e6) values.push_back(static_cast<float>(-value));
    }
  }
  // Either side of every power of ten.
  for (int exponent = 0; exponent < 7; ++exponent) {
    const double power = std::pow(10.0, exponent);
    for (const double value : {power - 1.0, power, power + 1.0}) {
      values.push_back(static_cast<float>(value));
      if (value < 1.0e6) values.push_back(static_cast<float>(-value));
    }
  }
  for (const float value : values) {
    std::array<char, 16> buffer{};
    core.formatFloat(value, buffer.data());
    const std::string text(buffer.data());
    ASSERT_EQ(text.size(), 8U) << value << " -> " << text;
    const std::string integerPart = text.substr(0, text.find('.'));
    const double expected = std::trunc(static_cast<double>(value));
    EXPECT_EQ(std::strtod(integerPart.c_str(), nullptr), expected) << value << " -> " << text;
    EXPECT_EQ(text[0] == '-', value < 0.0F) << value << " -> " << text;
  }
}

// The three converting formatters hand their number to formatFloat, and read the rate, through
// the instance's own operations, so a class that replaces those changes their texts.
class RecordingCore : public PlainCore {
 public:
  using PlainCore::PlainCore;
  void formatFloat(float value, char* text) noexcept override {
    passed = value;
    text[0] = '\0';
  }
  float getSampleRate() noexcept override { return 1000.0F; }
  float passed = 0.0F;
};

TEST(Formatters, ConvertThroughTheInstancesOwnOperations) {
  RecordingCore core(nullptr, 1, 1);
  std::array<char, 16> buffer{};
  core.formatDecibels(10.0F, buffer.data());
  EXPECT_EQ(core.passed, 20.0F);
  core.formatHertz(4.0F, buffer.data());
  EXPECT_EQ(core.passed, 250.0F);
  core.formatMilliseconds(500.0F, buffer.data());
  EXPECT_EQ(core.passed, 500.0F);
}

// formatInteger builds its digits itself; for every value it shows as a number, its text is the
// one the C library's "%7d" gives: around each power of ten, at both ends of the range, and
// through a spread of values in between.
TEST(FormatInteger, WritesWhatPrintfWritesForSevenDigits) {
  PlainCore core(nullptr, 1, 1);
  std::vector<VstInt32> values{-9999999, -1, 0, 1, 99999999};
  for (VstInt32 power = 1; power <= 10000000; power *= 10) {
    for (const VstInt32 near : {power - 1, power, power + 1}) {
      values.push_back(near);
      if (near <= 9999999) values.push_back(-near);
    }
  }
  for (VstInt32 value = -9999999; value <= 99999999; value += 7919 * 13) values.push_back(value);
  for (const VstInt32 value : values) {
    std::array<char, 16> expected{};
    (void)std::snprintf(expected.data(), expected.size(), "%7d", static_cast<int>(value));
    std::array<char, 16> text;
    text.fill('x');
    core.formatInteger(value, text.data());
    ASSERT_STREQ(text.data(), expected.data()) << value;
    ASSERT_EQ(text[std::strlen(expected.data()) + 1], 'x') << value;
  }
}

TEST(Formatters, WriteNothingIntoANullBuffer) {
  PlainCore core(nullptr, 1, 1);
  core.formatDecibels(0.0F, nullptr);
  core.formatDecibels(2.0F, nullptr);
  core.formatHertz(100.0F, nullptr);
  core.formatMilliseconds(100.0F, nullptr);
  core.formatFloat(1.5F, nullptr);
  core.formatFloat(kNaN, nullptr);
  core.formatFloat(kInf, nullptr);
  core.formatFloat(12345678.0F, nullptr);
  core.formatInteger(255, nullptr);
  core.formatInteger(-100000000, nullptr);
}

}  // namespace

/*
 * Turns numbers, tables and channel lists into text for the reports and repairs text that is not
 * valid UTF-8. Column widths count characters rather than bytes, so names with accents still line
 * up. utf8Text leans on utf8SequenceLength to decide which bytes to keep and which to convert.
 */
#include "tools/plughost/text_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one per character.
std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
  }));
}

// Length of the valid UTF-8 sequence at the start of text, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t lowest = 0;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  // Keeps the payload bits of the lead: masks 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
  std::uint32_t code = lead & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80U) return 0;
    code = (code << 6) | (byte(i) & 0x3FU);
  }
  // Overlong forms fail the lowest test: E0 80 80 decodes to 0, below 0x800.
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code >= lowest && code <= 0x10FFFF && !surrogate ? length : 0;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string hex32(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kHexDigits[(bits >> shift) & 0x0FU];
  return text;
}

// to_chars picks the shortest digits that read back as the same float: 0.1F gives "0.1".
std::string floatText(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return {text, result.ptr};
}

// The first pass measures, the second pads. Rows may differ in length; missing cells print
// nothing.
std::string TextTable::render() const {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], characterCount(row[c]));
    }
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::string padding(widths[c] - characterCount(row[c]), ' ');
      const bool right = c < rightAligned.size() && rightAligned[c];
      if (c > 0) line += "  ";
      line += right ? padding + row[c] : row[c] + padding;
    }
    // For a line of blanks npos + 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

std::string utf8Text(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    const std::size_t length = byte < 0x80 ? 1 : utf8SequenceLength(text);
    if (length == 0) {
      // The Latin-1 character of the byte, which lies in U+0080-U+00FF: two UTF-8 bytes.
      out += static_cast<char>(0xC0U | (byte >> 6U));
      // 0xE9 becomes C3 A9.
      out += static_cast<char>(0x80U | (byte & 0x3FU));
      text.remove_prefix(1);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

// Joins runs of consecutive numbers: 1, 2, 3, 7 gives "1-3, 7". Unsorted input is not reordered.
std::string channelList(const std::vector<int>& channels) {
  std::string text;
  for (std::size_t i = 0; i < channels.size();) {
    std::size_t end = i + 1;
    while (end < channels.size() && channels[end] == channels[end - 1] + 1) ++end;
    if (!text.empty()) text += ", ";
    text += std::to_string(channels[i]);
    if (end - i > 1) text += "-" + std::to_string(channels[end - 1]);
    i = end;
  }
  return text;
}

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The two output forms of plughost: aligned plain-text tables, and the texts that go into JSON.

// A 32-bit value as "0x" and eight upper-case hexadecimal digits.
std::string hex32(std::int32_t value);

// The shortest text that reads back as the same float ("0.5", "0.33333334"); "nan", "inf".
std::string floatText(float value);

// A table of text cells printed in aligned columns, two spaces apart. Right-aligned columns
// suit numbers. Width counts characters, not bytes, so UTF-8 texts line up too.
class TextTable {
 public:
  explicit TextTable(std::vector<bool> rightAligned) : rightAligned(std::move(rightAligned)) {}
  void add(std::vector<std::string> row) { rows.push_back(std::move(row)); }
  [[nodiscard]] std::string render() const;

 private:
  std::vector<bool> rightAligned;
  std::vector<std::vector<std::string>> rows;
};

// A plug-in's 8-bit text as valid UTF-8 for JSON: valid UTF-8 passes through, and every byte
// that is not part of it is taken as the Latin-1 character of that number (0xB0 becomes U+00B0),
// so the document always parses and nothing is lost.
std::string utf8Text(std::string_view text);

// Channel numbers, ascending and each once, as a list with runs shortened: "1-3, 7, 9-10".
std::string channelList(const std::vector<int>& channels);

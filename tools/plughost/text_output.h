#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The two output forms of plughost: aligned plain-text tables and JSON.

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

// Builds one JSON document on one line. Texts that are valid UTF-8 pass through; bytes that are
// not (plug-ins write 8-bit texts) become \u00XX, so the document always parses.
class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(std::string_view name);
  JsonWriter& text(std::string_view value);
  JsonWriter& number(std::int64_t value);
  JsonWriter& number(float value);  // null when not finite
  JsonWriter& boolean(bool value);
  JsonWriter& null();

  // The document with a final newline.
  [[nodiscard]] std::string finish() const { return out + "\n"; }

 private:
  void beforeValue();
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);

  std::string out;
  std::vector<bool> hasItems;  // per open container
  bool afterKey = false;
};

// value as a JSON string literal, quotes included.
std::string jsonString(std::string_view value);

#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

// Reads a whole text as a number, in the C locale whatever the user's locale: "12", "0.5".
// Leading or trailing characters, signs that the type cannot hold and overflow give nothing.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value);
  if (text.empty() || status != std::errc() || stop != end) return std::nullopt;
  return value;
}

#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

// A float as a JSON number that shows the float itself rather than its widening to a double:
// whole numbers as integers (255), others in the shortest form that reads back as the same float
// (127.5, 0.1). A float that is not finite has no JSON number and becomes null.
inline nlohmann::ordered_json jsonNumber(float value) {
  if (!std::isfinite(value)) return nullptr;
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text - 1, value);
  *result.ptr = '\0';
  const double shortest = std::strtod(text, nullptr);
  if (std::trunc(shortest) == shortest && std::fabs(shortest) < 9.0e15) {
    return static_cast<std::int64_t>(shortest);
  }
  return shortest;
}

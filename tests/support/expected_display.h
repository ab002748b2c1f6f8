#pragma once

#include <array>
#include <cstdio>
#include <string>

// The display text a channel at level must answer: level times 255 taken in double, cut to a
// whole number, right aligned in seven places.
inline std::string expectedDisplay(float level) {
  std::array<char, 16> text{};
  (void)std::snprintf(text.data(), text.size(), "%7d",
                      static_cast<int>(static_cast<double>(level) * 255.0));
  return text.data();
}

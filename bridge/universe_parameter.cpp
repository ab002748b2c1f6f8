/*
 * Writes the parameter's name and a universe's number as text into the caller's buffers.
 */
#include "bridge/universe_parameter.h"

#include <cstring>

#include "host/text_buffer.h"

namespace {

constexpr const char kUniverseName[] = "Universe";

}  // namespace

void writeUniverseName(char* text) noexcept { copyText(text, kUniverseName, sizeof kUniverseName); }

void writeUniverseDisplay(unsigned universe, char* text) noexcept {
  if (text == nullptr) return;
  char digits[3] = {};
  std::size_t at = 0;
  // 42 puts '4' here and '2' next; 7 skips this step and gives "7" alone.
  if (universe >= 10) digits[at++] = static_cast<char>('0' + universe / 10 % 10);
  digits[at++] = static_cast<char>('0' + universe % 10);
  digits[at] = '\0';
  std::memcpy(text, digits, at + 1);
}

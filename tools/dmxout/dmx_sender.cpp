#include "tools/dmxout/dmx_sender.h"

std::string rateText(int rate) { return ", " + std::to_string(rate) + " frames a second"; }

std::string numbersText(std::span<const std::uint32_t> numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    // The run of consecutive numbers from i, written as a range when it has more than one.
    std::size_t end = i + 1;
    while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1) ++end;
    if (!text.empty()) text += ", ";
    text += std::to_string(numbers[i]);
    if (end - i > 1) text += "-" + std::to_string(numbers[end - 1]);
    i = end;
  }
  return text;
}

std::string namedNumbers(std::span<const std::uint32_t> numbers, const char* one,
                         const char* several) {
  return std::string(numbers.size() == 1 ? one : several) + " " + numbersText(numbers);
}

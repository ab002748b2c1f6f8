#pragma once

#include <atomic>
#include <random>
#include <string>

// A block name of stem and a number no other test, in this process or another one running at the
// same time, uses.
inline std::string scratchName(const std::string& stem) {
  static const unsigned process = std::random_device{}();
  static std::atomic<unsigned> serial{0};
  return stem + "_" + std::to_string(process) + "_" + std::to_string(serial++);
}

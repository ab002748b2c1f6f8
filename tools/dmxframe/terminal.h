#pragma once

#include <cstdint>
#include <optional>

// What dmxframe needs of the terminal its standard output may be. Implemented once per platform.

struct ScreenSize {
  int columns;
  int rows;
};

struct OutputTerminal {
  bool isTerminal = false;      // standard output is a terminal, not a pipe or a file
  bool escapes = false;         // it takes ANSI escape sequences (cursor moves, clearing, colours)
  std::uint32_t savedMode = 0;  // what closeOutputTerminal restores, where the platform has one
};

// Looks at standard output and, where escapes must be switched on first (a Windows console
// without virtual-terminal processing), switches them on; escapes stays false where that fails.
OutputTerminal openOutputTerminal() noexcept;

// Gives the terminal back as openOutputTerminal found it.
void closeOutputTerminal(const OutputTerminal& terminal) noexcept;

// The size of the terminal's window, or nothing when standard output has none.
std::optional<ScreenSize> outputScreenSize() noexcept;

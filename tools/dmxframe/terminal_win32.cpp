#include <windows.h>

#include "tools/dmxframe/terminal.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

HANDLE outputHandle() noexcept { return GetStdHandle(STD_OUTPUT_HANDLE); }

}  // namespace

OutputTerminal openOutputTerminal() noexcept {
  OutputTerminal terminal;
  DWORD mode = 0;
  // Only a console has a console mode: a pipe or a file has none.
  if (GetConsoleMode(outputHandle(), &mode) == 0) return terminal;
  terminal.isTerminal = true;
  terminal.savedMode = mode;
  // A classic console shows escape sequences as text unless they are switched on; where they
  // cannot be, the view draws plain frames instead.
  terminal.escapes = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                     SetConsoleMode(outputHandle(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  return terminal;
}

void closeOutputTerminal(const OutputTerminal& terminal) noexcept {
  if (terminal.isTerminal) (void)SetConsoleMode(outputHandle(), terminal.savedMode);
}

std::optional<ScreenSize> outputScreenSize() noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(outputHandle(), &info) == 0) return std::nullopt;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns <= 0 || rows <= 0) return std::nullopt;
  return ScreenSize{columns, rows};
}

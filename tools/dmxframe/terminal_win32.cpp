#include <windows.h>

#include "tools/dmxframe/terminal.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

HANDLE outputHandle() noexcept { return GetStdHandle(STD_OUTPUT_HANDLE); }

// Whether the console really takes escape sequences: some accept the mode and still print a
// sequence as text (Wine's console in a Unix terminal shows "[K"). A sequence that does nothing
// on the screen is written, and where the cursor moves it was printed: its cells are blanked and
// the cursor put back, so nothing of it stays on the screen.
bool sequencesTakeNoRoom(HANDLE output) noexcept {
  CONSOLE_SCREEN_BUFFER_INFO before{};
  CONSOLE_SCREEN_BUFFER_INFO after{};
  static constexpr char kProbe[] = "\x1b[0m";
  DWORD written = 0;
  if (GetConsoleScreenBufferInfo(output, &before) == 0 ||
      WriteConsoleA(output, kProbe, sizeof kProbe - 1, &written, nullptr) == 0 ||
      GetConsoleScreenBufferInfo(output, &after) == 0) {
    return false;
  }
  const COORD from = before.dwCursorPosition;
  const COORD to = after.dwCursorPosition;
  if (from.X == to.X && from.Y == to.Y) return true;
  const long cells = (static_cast<long>(to.Y) - from.Y) * before.dwSize.X + (to.X - from.X);
  DWORD blanked = 0;
  if (cells > 0) {
    (void)FillConsoleOutputCharacterA(output, ' ', static_cast<DWORD>(cells), from, &blanked);
  }
  (void)SetConsoleCursorPosition(output, from);
  return false;
}

}  // namespace

OutputTerminal openOutputTerminal() noexcept {
  OutputTerminal terminal;
  DWORD mode = 0;
  // Only a console has a console mode: a pipe or a file has none.
  if (GetConsoleMode(outputHandle(), &mode) == 0) return terminal;
  terminal.isTerminal = true;
  terminal.savedMode = mode;
  // A classic console shows escape sequences as text unless they are switched on; where they
  // cannot be, or the console takes the mode but not the sequences, the view draws plain frames.
  const bool switchedOn =
      (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
      SetConsoleMode(outputHandle(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  terminal.escapes = switchedOn && sequencesTakeNoRoom(outputHandle());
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

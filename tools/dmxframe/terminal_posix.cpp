/*
 * Answers for standard output with isatty and an ioctl; no mode is changed, so closing restores
 * nothing.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "tools/dmxframe/terminal.h"

OutputTerminal openOutputTerminal() noexcept {
  OutputTerminal terminal;
  terminal.isTerminal = isatty(STDOUT_FILENO) == 1;
  terminal.escapes = terminal.isTerminal;
  return terminal;
}

void closeOutputTerminal(const OutputTerminal& /*terminal*/) noexcept {}

std::optional<ScreenSize> outputScreenSize() noexcept {
  winsize size{};
  // A terminal may report success with a size of 0, which counts as unknown.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return ScreenSize{size.ws_col, size.ws_row};
}

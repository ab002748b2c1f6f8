#pragma once

#include <string>

// The line to give std::system so that the platform's command processor runs command as it
// stands. cmd.exe removes the first and the last quote of a line that starts with a quote, so a
// line with a quoted program and quoted redirections is quoted once more as a whole; sh takes
// the line as it is.
inline std::string systemCommandLine(const std::string& command) {
#if defined(_WIN32)
  return "\"" + command + "\"";
#else
  return command;
#endif
}

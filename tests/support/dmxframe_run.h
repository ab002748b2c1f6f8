#pragma once

#include <string>

// Runs the built dmxframe program in a process of its own, as a user or a script would, and
// collects what it printed.
struct ProgramRun {
  // What std::system answered: 0 when the program exited with 0.
  int status;
  std::string out;
  std::string err;
};

// arguments are appended to the command line as they stand.
ProgramRun runDmxframe(const std::string& arguments);

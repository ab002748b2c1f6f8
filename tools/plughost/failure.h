#pragma once

#include <string>

#include "tools/plughost/arguments.h"

// Why a command could not go on, and the exit code that says it.
struct Failure {
  int exitCode = kExitFailure;
  std::string message;  // one line
};

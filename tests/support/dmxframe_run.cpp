#include "tests/support/dmxframe_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/command_line.h"

namespace {

// Read in text mode: a Windows program ends its lines with CR LF, which this turns into '\n'.
std::string readText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A file name no other run uses, in the test's temporary folder.
std::string scratchFile(const char* purpose) {
  static std::atomic<unsigned> serial{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  return testing::TempDir() + "dmxframe_" + std::to_string(stamp) + "_" + std::to_string(serial++) +
         "." + purpose;
}

}  // namespace

ProgramRun runDmxframe(const std::string& arguments) {
  const std::string out = scratchFile("out");
  const std::string err = scratchFile("err");
  const std::string command =
      "\"" DMXFRAME_PROGRAM "\" " + arguments + " >\"" + out + "\" 2>\"" + err + "\"";
  // Through the command processor, as a user or a script runs the program.
  const int status = std::system(systemCommandLine(command).c_str());  // NOLINT(cert-env33-c)
  ProgramRun run{status, readText(out), readText(err)};
  (void)std::remove(out.c_str());
  (void)std::remove(err.c_str());
  return run;
}

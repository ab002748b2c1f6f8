#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The processes a test starts. Every one is known by its id and stopped by it; each is also
// killed by the system should the test process die first.

struct Launch {
  std::vector<std::string> args;  // args[0] is the program's path
  std::vector<std::string> environment;
  // stdout goes here, and stderr too unless errorFile is set; /dev/null when empty.
  std::string outputFile;
  // The user and group to run as; the test's own when not set (root only may set them).
  std::optional<uid_t> user{};
  gid_t group = 0;
  std::string errorFile{};  // stderr goes here when set, apart from stdout
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // Starts the program; id() is -1 when it could not be started.
  explicit ChildProcess(const Launch& launch);
  ~ChildProcess() { kill(); }
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] pid_t id() const { return pid; }
  [[nodiscard]] bool started() const { return pid > 0; }
  // True while the process has not ended.
  bool running();
  // Sends signal, waits up to grace for the process to end and kills it if it has not. Answers
  // its exit code, or 128 + the signal that ended it; nothing when it had to be killed.
  std::optional<int> stop(int signal, std::chrono::milliseconds grace);
  // Waits up to timeout for the process to end by itself; the same answers as stop.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void kill();

 private:
  std::optional<int> reap(bool block);

  pid_t pid = -1;
  std::optional<int> status;  // the exit code once the process has ended
};

struct ToolRun {
  std::optional<int> exitCode;  // nothing when the program did not end in time
  std::string output;           // stdout and stderr together
};

// Runs a program to its end, at most timeout; the output file is used for what it prints.
ToolRun runProgram(Launch launch, const std::string& outputFile, std::chrono::milliseconds timeout);

std::string readFile(const std::string& path);

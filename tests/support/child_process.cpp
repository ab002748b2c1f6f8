/*
 * Starts programs with fork and execve, then waits for, signals or kills them by process id. The
 * waiting and stopping methods learn of the end through reap, which asks the system until the
 * process has ended and from then on answers from the stored status. runProgram joins these steps
 * for a program that should end by itself.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPollStep{10};

// In the child between fork and exec: only async-signal-safe calls, and _exit on any failure.
[[noreturn]] void execChild(const Launch& launch, char* const* argv, char* const* envp,
                            pid_t parent) {
  const char* output = launch.outputFile.empty() ? "/dev/null" : launch.outputFile.c_str();
  const int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
  // Without an errorFile both streams share one open file and its write position, so neither
  // overwrites the other.
  const int errorFd =
      launch.errorFile.empty()
          ? fd
          : open(launch.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (errorFd < 0 || dup2(errorFd, STDERR_FILENO) < 0) _exit(126);
  const int devNull = open("/dev/null", O_RDONLY);
  if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0) _exit(126);
  if (launch.user) {
    // The user changes last, since the new user may lack the right to change groups.
    if (setgroups(0, nullptr) != 0 || setgid(launch.group) != 0 || setuid(*launch.user) != 0) {
      _exit(126);
    }
  }
  // Set after the change of user, which clears it; a parent gone already is caught below.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
  execve(argv[0], argv, envp);
  _exit(127);
}

// The list points into texts, which must outlive it unchanged. execve needs the null at the end to
// find where the list stops.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  list.reserve(texts.size() + 1);
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// A process ended by SIGKILL, signal 9, gives 128 + 9 = 137.
int codeOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch) {
  // The lists are built before the fork because the child must not allocate before exec. The
  // parent's id is also taken first, so the child can notice that its parent has changed.
  std::vector<std::string> args = launch.args;
  std::vector<std::string> environment = launch.environment;
  const std::vector<char*> argv = pointers(args);
  const std::vector<char*> envp = pointers(environment);
  const pid_t parent = getpid();
  pid = fork();
  if (pid == 0) execChild(launch, argv.data(), envp.data(), parent);
}

// Setting the old id to -1 keeps the destructor of other from killing the process that moved here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid(std::exchange(other.pid, -1)), status(other.status) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill();
    pid = std::exchange(other.pid, -1);
    status = other.status;
  }
  return *this;
}

std::optional<int> ChildProcess::reap(bool block) {
  // Once reaped, an id may be given to another process, so it must not be waited for again.
  if (pid <= 0 || status) return status;
  int waitStatus = 0;
  pid_t done = 0;
  do {
    done = waitpid(pid, &waitStatus, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid) status = codeOf(waitStatus);
  return status;
}

bool ChildProcess::running() { return started() && !reap(false); }

std::optional<int> ChildProcess::wait(milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollStep);
  }
  // Empty after a timeout; the process is then left running.
  return reap(false);
}

std::optional<int> ChildProcess::stop(int signal, milliseconds grace) {
  if (!running()) return status;
  (void)::kill(pid, signal);
  if (const auto code = wait(grace)) return code;
  kill();
  return std::nullopt;
}

void ChildProcess::kill() {
  if (!running()) return;
  (void)::kill(pid, SIGKILL);
  (void)reap(true);
  // Reached only if the process was still running on entry. Afterwards started() answers false,
  // while a process that had already ended keeps its id and status.
  status.reset();
  pid = -1;
}

ToolRun runProgram(Launch launch, const std::string& outputFile, milliseconds timeout) {
  launch.outputFile = outputFile;
  ChildProcess child(launch);
  ToolRun run;
  if (!child.started()) return run;
  run.exitCode = child.wait(timeout);
  // Does nothing if the program ended in time; otherwise it stops the program before its output is
  // read.
  child.kill();
  run.output = readFile(outputFile);
  return run;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

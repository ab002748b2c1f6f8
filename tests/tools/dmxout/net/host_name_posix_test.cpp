#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

#include "tests/support/namespaces.h"
#include "tools/dmxout/net/network.h"

// hostName under host names the test sets in a UTS namespace of a child process of its own, so
// that the machine keeps its name. Root may make the namespace; any other user makes a user
// namespace first.

namespace {

// What the child's exit code says when it could not set the name.
constexpr int kNoNamespace = 3;

// hostName() in a child whose host name is name; nothing when the child could not set it.
std::optional<std::string> hostNameWhenNamed(const std::string& name) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const bool named = (geteuid() == 0 || enterUserNamespace()) && unshare(CLONE_NEWUTS) == 0 &&
                       sethostname(name.data(), name.size()) == 0;
    if (!named) _exit(kNoNamespace);
    const std::string found = hostName();
    _exit(write(channel[1], found.data(), found.size()) == static_cast<ssize_t>(found.size()) ? 0
                                                                                              : 1);
  }
  close(channel[1]);
  std::string found;
  char buffer[256];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
    found.append(buffer, static_cast<std::size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return found;
}

}  // namespace

TEST(HostName, IsTheWholeNameUpToTheLongestTheSystemAllows) {
  static_assert(HOST_NAME_MAX == 64);
  const std::string names[] = {"studio", std::string(63, 'a'), std::string(64, 'b'),
                               std::string(62, 'c') + "\xC3\xA9"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto found = hostNameWhenNamed(name);
    if (!found && geteuid() != 0) GTEST_SKIP() << "no UTS namespace of a user namespace here";
    ASSERT_TRUE(found.has_value()) << "the child could not set its host name";
    EXPECT_EQ(*found, name);
  }
}

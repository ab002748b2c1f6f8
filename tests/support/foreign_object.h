#pragma once

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <string>

// Something that is no shared memory under a block's name in /dev/shm, as any user may put there:
// a FIFO, a directory, a symbolic link or a socket. When the test runs as root it belongs to
// another user, nobody (65534); otherwise to the test's own. POSIX only; header only, so that
// every test program can make one.

enum class ForeignKind { fifo, directory, symbolicLink, socket };

class ForeignObjectAt {
 public:
  static constexpr uid_t kOtherUser = 65534;

  ForeignObjectAt(const std::string& name, ForeignKind kind) : path("/dev/shm/" + name) {
    problem = make(kind);
    if (problem.empty() && geteuid() == 0 && lchown(path.c_str(), kOtherUser, kOtherUser) != 0) {
      problem = "cannot give " + path + " away: " + std::strerror(errno);
    }
  }
  ~ForeignObjectAt() { (void)std::remove(path.c_str()); }
  ForeignObjectAt(const ForeignObjectAt&) = delete;
  ForeignObjectAt& operator=(const ForeignObjectAt&) = delete;

  // Why the object could not be made; empty when it was.
  std::string problem;

  // How the tools name its owner: "user nobody (uid 65534)".
  static std::string ownerText() {
    const uid_t owner = geteuid() == 0 ? kOtherUser : geteuid();
    const passwd* account = getpwuid(owner);
    const std::string uid = "uid " + std::to_string(owner);
    return account == nullptr ? uid : "user " + std::string(account->pw_name) + " (" + uid + ")";
  }

 private:
  std::string make(ForeignKind kind) const {
    int made = -1;
    switch (kind) {
      case ForeignKind::fifo: made = mkfifo(path.c_str(), 0600); break;
      case ForeignKind::directory: made = mkdir(path.c_str(), 0700); break;
      case ForeignKind::symbolicLink: made = symlink("/dev/null", path.c_str()); break;
      case ForeignKind::socket: return makeSocket();
    }
    return made == 0 ? std::string() : "cannot make " + path + ": " + std::strerror(errno);
  }

  // A socket file stays when its socket is closed.
  std::string makeSocket() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "the path is too long for a socket";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int error = errno;
    if (fd >= 0) close(fd);
    return bound ? std::string() : "cannot make the socket " + path + ": " + std::strerror(error);
  }

  std::string path;
};

// Runs look on a thread of its own and answers what it found, or nothing when it still waited
// after ten seconds: then a writer opens the FIFO at path, which ends a wait in its open, so that
// the test fails instead of hanging.
template <typename Look>
auto withoutHanging(const std::string& path, Look look) -> std::optional<decltype(look())> {
  auto looked = std::async(std::launch::async, look);
  if (looked.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return looked.get();
  const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  looked.wait();
  if (writer >= 0) close(writer);
  return std::nullopt;
}

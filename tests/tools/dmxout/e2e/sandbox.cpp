#include "tests/tools/dmxout/e2e/sandbox.h"

#include <fcntl.h>
#include <net/if.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool writeFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// In a new user namespace the process keeps its own ids, mapped onto themselves: olad sees an
// ordinary user, and the process holds the namespace's capabilities until it execs.
bool enterUserNamespace() {
  const uid_t user = geteuid();
  const gid_t group = getegid();
  if (unshare(CLONE_NEWUSER) != 0) return false;
  return writeFile("/proc/self/setgroups", "deny") &&
         writeFile("/proc/self/uid_map",
                   std::to_string(user) + " " + std::to_string(user) + " 1") &&
         writeFile("/proc/self/gid_map",
                   std::to_string(group) + " " + std::to_string(group) + " 1");
}

bool bringLoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  close(fd);
  return up;
}

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Keeps the mounts made from here on out of the namespace we came from. Normally the whole tree
// is made private; in a chroot, whose root is no mount point, that is refused, and /dev/shm
// alone (a mount point of its own) is made private instead.
bool makeShmPrivate() {
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
  return errno == EINVAL && mount(nullptr, "/dev/shm", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

Sandbox enterSandbox(const char* oladUserName) {
  Sandbox sandbox;
  const bool root = geteuid() == 0;
  if (root) {
    const passwd* account = getpwnam(oladUserName);
    if (account == nullptr || account->pw_uid == 0) {
      sandbox.problem = std::string("olad refuses to run as root, and there is no user '") +
                        oladUserName + "' to run it as: useradd --system --no-create-home " +
                        oladUserName;
      return sandbox;
    }
    sandbox.oladUser = account->pw_uid;
    sandbox.oladGroup = account->pw_gid;
  }
  if (!root && !enterUserNamespace()) return sandbox;
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
    // Without a user namespace nothing has changed yet; with one, it holds the process alone
    // and the namespaces below are its own to make.
    if (root) return sandbox;
    sandbox.problem = systemError("unshare of the mount and network namespaces");
    return sandbox;
  }
  if (!makeShmPrivate() ||
      mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
    sandbox.problem = systemError("mounting a private /dev/shm");
    return sandbox;
  }
  sandbox.privateShm = true;
  if (!bringLoopbackUp()) {
    sandbox.problem = systemError("bringing up the private loopback interface");
    return sandbox;
  }
  sandbox.privateNetwork = true;
  return sandbox;
}

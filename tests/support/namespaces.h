#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Linux namespaces for test programs that need a /dev/shm (or more) of their own: the end-to-end
// test's sandbox, the fuzz harness and dmxout's benchmarks. Header only, so that the fuzz and
// benchmark builds, which build no test support, can use it too.

inline bool writeProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// In a new user namespace the process keeps its own ids, mapped onto themselves: other programs
// see an ordinary user, and the process holds the namespace's capabilities until it execs.
inline bool enterUserNamespace() {
  const std::string user = std::to_string(geteuid());
  const std::string group = std::to_string(getegid());
  if (unshare(CLONE_NEWUSER) != 0) return false;
  return writeProcFile("/proc/self/setgroups", "deny") &&
         writeProcFile("/proc/self/uid_map", user + " " + user + " 1") &&
         writeProcFile("/proc/self/gid_map", group + " " + group + " 1");
}

// Keeps the mounts made from here on out of the namespace we came from. Normally the whole tree
// is made private; in a chroot, whose root is no mount point, that is refused, and /dev/shm
// alone (a mount point of its own) is made private instead.
inline bool makeShmPrivate() {
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
  return errno == EINVAL && mount(nullptr, "/dev/shm", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A fresh tmpfs on /dev/shm, once the mounts are private.
inline bool mountPrivateShm() {
  return makeShmPrivate() &&
         mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

// A new network namespace has a loopback interface, down.
inline bool bringLoopbackUp() {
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

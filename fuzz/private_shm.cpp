#include "fuzz/private_shm.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool writeFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A mount namespace of our own; without the right to make one, a user namespace first, in which
// the process keeps its ids.
std::string unshareMounts() {
  if (unshare(CLONE_NEWNS) == 0) return {};
  const std::string user = std::to_string(geteuid());
  const std::string group = std::to_string(getegid());
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return failed("unshare");
  if (!writeFile("/proc/self/setgroups", "deny") ||
      !writeFile("/proc/self/uid_map", user + " " + user + " 1") ||
      !writeFile("/proc/self/gid_map", group + " " + group + " 1")) {
    return failed("user namespace");
  }
  return {};
}

}  // namespace

std::string enterPrivateShm() {
  if (std::string problem = unshareMounts(); !problem.empty()) return problem;
  // Mounts made from here on stay in this namespace. In a chroot, whose root is no mount point,
  // /dev/shm alone is made private.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 &&
      mount(nullptr, "/dev/shm", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return failed("making /dev/shm private");
  }
  if (mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") != 0) return failed("mounting /dev/shm");
  return {};
}

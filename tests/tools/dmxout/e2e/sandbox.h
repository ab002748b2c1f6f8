#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Where an end-to-end test runs. Where the system allows it, the test process moves into a
// network namespace of its own, with only a loopback interface, and a /dev/shm of its own, so
// that its olad can neither reach nor disturb any other on the machine or the network, and its
// shared block is not the machine's. As root that takes no more than unshare; any other user
// gets the same through a user namespace of its own. Where neither is allowed, the test shares
// the machine's loopback and /dev/shm.
struct Sandbox {
  bool privateNetwork = false;
  bool privateShm = false;
  // olad refuses to run as root: as root, the user to run it as.
  std::optional<uid_t> oladUser;
  gid_t oladGroup = 0;
  // Why the test cannot run here; empty when it can.
  std::string problem;
};

// Enters the namespaces, once per process, before any child is started. oladUserName is the
// unprivileged user olad runs as when the test runs as root.
Sandbox enterSandbox(const char* oladUserName);

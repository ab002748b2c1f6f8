#include "fuzz/private_shm.h"

#include <cstring>

#include "tests/support/namespaces.h"

std::string enterPrivateShm() {
  // A mount namespace of our own; without the right to make one, a user namespace first.
  const bool unshared =
      unshare(CLONE_NEWNS) == 0 || (enterUserNamespace() && unshare(CLONE_NEWNS) == 0);
  if (!unshared) return std::string("unshare: ") + std::strerror(errno);
  if (!mountPrivateShm()) return std::string("mounting /dev/shm: ") + std::strerror(errno);
  return {};
}

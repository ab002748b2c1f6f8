/*
 * Moves the calling process into namespaces of its own and reports how far it got. The steps build
 * on each other: a user namespace unless root, then the mount and network namespaces, then
 * /dev/shm and loopback. Each flag is set only after its step has worked.
 */
#include "tests/tools/dmxout/e2e/sandbox.h"

#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/namespaces.h"

namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

Sandbox enterSandbox(const char* oladUserName) {
  Sandbox sandbox;
  const bool root = geteuid() == 0;
  if (root) {
    const passwd* account = getpwnam(oladUserName);
    // An account with uid 0 is root under another name, so it is refused as well.
    if (account == nullptr || account->pw_uid == 0) {
      sandbox.problem = std::string("olad refuses to run as root, and there is no user '") +
                        oladUserName + "' to run it as: useradd --system --no-create-home " +
                        oladUserName;
      return sandbox;
    }
    sandbox.oladUser = account->pw_uid;
    sandbox.oladGroup = account->pw_gid;
  }
  // The problem stays empty here: the test can still run, sharing the machine's network and
  // /dev/shm.
  if (!root && !enterUserNamespace()) return sandbox;
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
    // Without a user namespace nothing has changed yet; with one, it holds the process alone
    // and the namespaces below are its own to make.
    if (root) return sandbox;
    sandbox.problem = systemError("unshare of the mount and network namespaces");
    return sandbox;
  }
  if (!mountPrivateShm()) {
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

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "bridge/shm_names.h"
#include "tools/common/block_owner.h"

namespace {

std::string userName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

}  // namespace

std::optional<ForeignOwner> foreignOwner(const char* name) {
  // The file under /dev/shm shows its owner whatever its permissions let this user do with it.
  ShmPath path;
  struct stat info {};
  if (!shmFilePath(name, path) || stat(path, &info) != 0 || info.st_uid == geteuid()) {
    return std::nullopt;
  }
  return ForeignOwner{userName(info.st_uid), std::string("rm ") + path};
}

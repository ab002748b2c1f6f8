/*
 * Makes a uniquely named temporary folder and, when the run ends, removes it or prints where it
 * was left.
 */
#include "tests/support/work_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

WorkFolder::WorkFolder(const std::string& prefix) {
  std::string name = std::filesystem::temp_directory_path() / (prefix + "_XXXXXX");
  // mkdtemp writes over the six X in place, so name holds the real path afterwards.
  if (mkdtemp(name.data()) == nullptr) {
    std::perror("mkdtemp");
    return;
  }
  std::filesystem::permissions(name, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_exec);
  // Set last: after a failed mkdtemp it stays empty and made() is false.
  folder = name;
}

void WorkFolder::finish(bool passed, const char* contents) const {
  if (!made()) return;
  if (passed) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  } else {
    (void)std::fprintf(stderr, "%s are in %s\n", contents, folder.c_str());
  }
}

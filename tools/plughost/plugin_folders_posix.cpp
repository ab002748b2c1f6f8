/*
 * Builds the ordered list of folders that a plug-in search walks on Linux, and supplies the list
 * separator and library suffix that go with it. Candidates pass through addOnce, so a folder named
 * twice keeps its first, higher-ranking place.
 */
#include <array>

#include "tools/plughost/plugin_search.h"

// Linux hosts search the folders of VST_PATH, then those of LXVST_PATH, then these, each with
// its subfolders.

namespace {

constexpr std::array kHomeFolders = {".vst", ".lxvst"};
constexpr std::array kSystemFolders = {"/usr/local/lib/vst", "/usr/local/lib/lxvst", "/usr/lib/vst",
                                       "/usr/lib/lxvst"};

// Compares the plain text, so "/a" and "/a/" count as two folders.
void addOnce(std::vector<std::string>& folders, const std::string& folder) {
  for (const std::string& known : folders) {
    if (known == folder) return;
  }
  folders.push_back(folder);
}

}  // namespace

char pluginPathSeparator() { return ':'; }

const char* pluginSuffix() { return ".so"; }

std::vector<std::string> pluginFolders(const Environment& environment) {
  std::vector<std::string> folders;
  for (const char* variable : {"VST_PATH", "LXVST_PATH"}) {
    for (const std::string& folder :
         splitPathList(environment(variable).value_or(""), pluginPathSeparator())) {
      addOnce(folders, folder);
    }
  }
  // With an empty HOME the entries would become "/.vst" and "/.lxvst", so it is treated like an
  // unset one.
  if (const std::optional<std::string> home = environment("HOME"); home && !home->empty()) {
    for (const char* folder : kHomeFolders) addOnce(folders, *home + "/" + folder);
  }
  for (const char* folder : kSystemFolders) addOnce(folders, folder);
  return folders;
}

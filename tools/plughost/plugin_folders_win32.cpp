#include <windows.h>

#include <array>

#include "tools/plughost/plugin_search.h"

// Windows hosts search the folder the registry names for VST 2 plug-ins and the usual folders
// under Program Files; plughost searches the folders of VST_PATH first. A 32-bit plughost on
// 64-bit Windows sees the 32-bit side of both, "Program Files (x86)" and the registry's 32-bit
// view, as a 32-bit host does.

namespace {

struct UsualFolder {
  const char* variable;  // the environment variable of the folder it lies under
  const char* under;
};

constexpr std::array kUsualFolders = {
    UsualFolder{"ProgramFiles", "VSTPlugins"},
    UsualFolder{"ProgramFiles", "Steinberg\\VSTPlugins"},
    UsualFolder{"CommonProgramFiles", "VST2"},
    UsualFolder{"CommonProgramFiles", "Steinberg\\VST2"},
};

std::optional<std::string> registryFolder() {
  char text[MAX_PATH] = {};
  DWORD bytes = sizeof text;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VST", "VSTPluginsPath", RRF_RT_REG_SZ, nullptr,
                   text, &bytes) != ERROR_SUCCESS ||
      text[0] == '\0') {
    return std::nullopt;
  }
  return std::string(text);
}

void addOnce(std::vector<std::string>& folders, const std::string& folder) {
  for (const std::string& known : folders) {
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, known.c_str(), -1, folder.c_str(), -1) ==
        CSTR_EQUAL) {
      return;
    }
  }
  folders.push_back(folder);
}

}  // namespace

char pluginPathSeparator() { return ';'; }

const char* pluginSuffix() { return ".dll"; }

std::vector<std::string> pluginFolders(const Environment& environment) {
  std::vector<std::string> folders;
  for (const std::string& folder :
       splitPathList(environment("VST_PATH").value_or(""), pluginPathSeparator())) {
    addOnce(folders, folder);
  }
  if (const std::optional<std::string> folder = registryFolder()) addOnce(folders, *folder);
  for (const UsualFolder& usual : kUsualFolders) {
    if (const std::optional<std::string> root = environment(usual.variable)) {
      addOnce(folders, *root + "\\" + usual.under);
    }
  }
  return folders;
}

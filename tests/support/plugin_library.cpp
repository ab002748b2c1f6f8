#include "tests/support/plugin_library.h"

PluginLibrary::PluginLibrary(const std::string& path)
    : library(DynamicLibrary::open(path, loadError)) {}

PluginEntry PluginLibrary::entry(const std::string& name) const {
  return reinterpret_cast<PluginEntry>(library.symbol(name.c_str()));
}

// Current Linux hosts look for VSTPluginMain first, older ones and Windows hosts for main.
const std::vector<std::string>& PluginLibrary::entryNames() {
  static const std::vector<std::string> names{PLUGIN_ENTRY_NAMES};
  return names;
}

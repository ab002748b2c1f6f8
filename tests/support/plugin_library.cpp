/*
 * Loads the plug-in as a dynamic library, looks its entry up by name and drives instances made
 * through it. An instance runs code inside the library, so the PluginLibrary has to outlive it.
 */
#include "tests/support/plugin_library.h"

#include <gtest/gtest.h>

// loadError is declared before library, so it is already constructed when open receives it.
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

void loadCreateCloseAndUnload(const std::string& path, int cycles) {
  for (int cycle = 0; cycle < cycles; ++cycle) {
    // Declared first and so destroyed last: plugin and host are gone before the unload, even when
    // an assertion returns early.
    const PluginLibrary library(path);
    ASSERT_TRUE(library.loaded()) << library.error();
    const PluginEntry entry = library.entry(PluginLibrary::entryNames().front());
    ASSERT_NE(entry, nullptr);
    FixtureHost host;
    Plugin plugin = Plugin::create(entry);
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin.close(), 1);
  }
}

void publishOnEachUniverse(const Plugin& plugin, const std::vector<unsigned>& universes) {
  constexpr VstInt32 kUniverseParameter = 512;
  for (const unsigned universe : universes) {
    // Spreads universes 1 to 64 over 0 to 1: universe 1 gives 0, 64 gives 1 and 33 gives 32 / 63,
    // about 0.508.
    plugin.setParameter(kUniverseParameter, static_cast<float>(universe - 1) / 63.0F);
    plugin.paramDisplay(0);
    plugin.processReplacing(nullptr, nullptr, 0);
  }
}

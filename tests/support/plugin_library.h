#pragma once

#include <string>
#include <vector>

#include "tests/support/fixture_host.h"
#include "tools/plughost/dynamic_library.h"

// The built plug-in library, loaded the way a host loads it (dlopen or LoadLibraryA) and
// unloaded on destruction.
class PluginLibrary {
 public:
  explicit PluginLibrary(const std::string& path);

  bool loaded() const { return static_cast<bool>(library); }
  // Why loading failed, in the platform's words; empty when it did not.
  const std::string& error() const { return loadError; }

  // The exported function of that name, or null when the library has none.
  PluginEntry entry(const std::string& name) const;

  // The entry names the plug-in exports on this platform.
  static const std::vector<std::string>& entryNames();

 private:
  std::string loadError;
  DynamicLibrary library;
};

// Loads the library at path, creates an instance through its first entry, closes it and unloads
// the library again, cycles times; fails the test at the first step that does not work.
void loadCreateCloseAndUnload(const std::string& path, int cycles);

// Moves plugin, an instance of the live plug-in, to each of universes in turn and publishes
// there: a display request, which maps the universe's block at once, then an audio block.
void publishOnEachUniverse(const Plugin& plugin, const std::vector<unsigned>& universes);

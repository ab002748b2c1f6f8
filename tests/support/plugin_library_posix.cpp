/*
 * Loads a library with dlopen, looks entries up in it and closes it on destruction; a failed load
 * leaves a null handle and the reason in loadError.
 */
#include <dlfcn.h>

#include "tests/support/plugin_library.h"

PluginLibrary::PluginLibrary(const std::string& path)
    : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle == nullptr) loadError = dlerror();
}

PluginLibrary::~PluginLibrary() {
  if (handle != nullptr) dlclose(handle);
}

PluginEntry PluginLibrary::entry(const std::string& name) const {
  // On glibc a null handle means RTLD_DEFAULT, and dlsym would then search the running program,
  // which has a main of its own.
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<PluginEntry>(dlsym(handle, name.c_str()));
}

// Current Linux hosts look for VSTPluginMain, older ones for main.
const std::vector<std::string>& PluginLibrary::entryNames() {
  static const std::vector<std::string> names{"VSTPluginMain", "main"};
  return names;
}

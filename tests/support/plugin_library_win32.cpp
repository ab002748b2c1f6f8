#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "tests/support/plugin_library.h"

PluginLibrary::PluginLibrary(const std::string& path)
    : handle(reinterpret_cast<void*>(LoadLibraryA(path.c_str()))) {
  if (handle == nullptr) loadError = "LoadLibraryA failed, error " + std::to_string(GetLastError());
}

PluginLibrary::~PluginLibrary() {
  if (handle != nullptr) FreeLibrary(static_cast<HMODULE>(handle));
}

PluginEntry PluginLibrary::entry(const std::string& name) const {
  if (handle == nullptr) return nullptr;
  FARPROC found = GetProcAddress(static_cast<HMODULE>(handle), name.c_str());
  // GetProcAddress hands out every function under one generic type; going through void(*)()
  // tells the compiler that the real type is restored on purpose.
  return reinterpret_cast<PluginEntry>(reinterpret_cast<void (*)()>(found));
}

const std::vector<std::string>& PluginLibrary::entryNames() {
  static const std::vector<std::string> names{"main"};
  return names;
}

#pragma once

#include <string>

// A loaded shared library (a .so on Linux, a DLL on Windows). The one place where plughost
// differs per platform: each platform has its own implementation file.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

  // Loads the library at path. On failure the result is empty and error holds the loader's
  // reason in one line.
  static DynamicLibrary open(const std::string& path, std::string& error);

  explicit operator bool() const { return handle != nullptr; }

  // Address of an exported function, or null when the library does not export the name.
  void* symbol(const char* name) const;

  // Unloads the library now (also done on destruction).
  void close();

 private:
  explicit DynamicLibrary(void* handle) : handle(handle) {}

  void* handle = nullptr;
};

#include "tools/plughost/dynamic_library.h"

#include <dlfcn.h>

#include <string_view>

#include "tools/plughost/library_format.h"

namespace {

// dlerror() starts with the path it was given; the caller names the file already.
std::string loaderReason(const std::string& path) {
  const char* reason = dlerror();
  std::string_view text = reason != nullptr ? reason : "unknown loader error";
  if (text.starts_with(path) && text.substr(path.size()).starts_with(": ")) {
    text.remove_prefix(path.size() + 2);
  }
  return std::string(text);
}

}  // namespace

DynamicLibrary DynamicLibrary::open(const std::string& path, std::string& error) {
  // RTLD_LOCAL keeps the plug-in's symbols to itself, as hosts load plug-ins; RTLD_NOW reports
  // missing dependencies here rather than at the first call into the plug-in.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = loaderReason(path);
  return DynamicLibrary(handle);
}

void* DynamicLibrary::symbol(const char* name) const {
  if (handle == nullptr) return nullptr;
  return dlsym(handle, name);
}

void DynamicLibrary::close() {
  if (handle != nullptr) dlclose(handle);
  handle = nullptr;
}

LibraryFormat loadableFormat() {
  // The loader takes libraries of this program's own format, which its own header tells.
  return readLibraryFormat("/proc/self/exe")
      .value_or(LibraryFormat{LibraryFormat::Kind::elf, 8 * static_cast<int>(sizeof(void*)),
                              sizeof(void*) == 8 ? kElfX86_64 : kElfX86});
}

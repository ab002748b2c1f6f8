#include "tools/plughost/dynamic_library.h"

#include <windows.h>

#include "tools/plughost/library_format.h"

namespace {

// The system's text for the last error, on one line.
std::string lastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason =
      length != 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  // Texts about files name them as %1; the caller names the file already.
  if (const auto at = reason.find("%1"); at != std::string::npos) reason.replace(at, 2, "the file");
  return reason;
}

}  // namespace

DynamicLibrary DynamicLibrary::open(const std::string& path, std::string& error) {
  // No error dialog boxes: a library that fails to load must only give an answer.
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) error = lastErrorText();
  SetErrorMode(previousMode);
  return DynamicLibrary(reinterpret_cast<void*>(module));
}

void* DynamicLibrary::symbol(const char* name) const {
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void DynamicLibrary::close() {
  if (handle != nullptr) FreeLibrary(static_cast<HMODULE>(handle));
  handle = nullptr;
}

LibraryFormat loadableFormat() {
  // The loader takes DLLs of this program's own format, which its own header tells.
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  const LibraryFormat guess{LibraryFormat::Kind::pe, 8 * static_cast<int>(sizeof(void*)),
                            sizeof(void*) == 8 ? kPeX86_64 : kPeX86};
  if (length == 0 || length >= sizeof path) return guess;
  return readLibraryFormat(path).value_or(guess);
}

#include "tools/plughost/dynamic_library.h"

#include <utility>

// The ownership part of DynamicLibrary, the same on every platform.

DynamicLibrary::~DynamicLibrary() { close(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    close();
    handle = std::exchange(other.handle, nullptr);
  }
  return *this;
}

#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// A kernel handle, closed when the test is done with it.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle(handle) {}
  ~Handle() {
    if (handle != nullptr) CloseHandle(handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle; }
  void close() {
    CloseHandle(handle);
    handle = nullptr;
  }

 private:
  HANDLE handle;
};

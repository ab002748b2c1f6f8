#pragma once

#include <cstddef>
#include <cstring>

// Writing texts into buffers a host provides. The interface passes no buffer size, so the caller
// states how many bytes a text may take; a null buffer from a careless host is never written.

// Makes the buffer an empty text (a zero in its first byte).
inline void writeEmptyText(char* buffer) noexcept {
  if (buffer != nullptr) buffer[0] = '\0';
}

// Copies text with its terminator into buffer, at most capacity bytes in all: a longer text is
// cut so that the terminator is the last byte written. Bytes after the terminator are left as
// they were.
inline void copyText(char* buffer, const char* text, std::size_t capacity) noexcept {
  if (buffer == nullptr || text == nullptr || capacity == 0) return;
  const std::size_t length = strnlen(text, capacity - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

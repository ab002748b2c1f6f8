/*
 * Opens an existing named section for reading through the Win32 API and releases it again.
 * openReadOnlyBlock hands out the view and the section's handle in a ReadOnlyBlock, and
 * closeReadOnlyBlock must get that block back to free both. A failure travels as an error code in
 * the block, which describeSystemError turns into text.
 */
#include <windows.h>

#include <algorithm>

#include "bridge/dmx_frame.h"
#include "tools/dmxframe/read_only_block.h"

namespace {

ReadOnlyBlock unreadable(DWORD error) noexcept {
  ReadOnlyBlock block;
  block.status = BlockStatus::unreadable;
  block.error = static_cast<int>(error);
  return block;
}

}  // namespace

ReadOnlyBlock openReadOnlyBlock(const char* name) noexcept {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  if (mapping == nullptr) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? ReadOnlyBlock{} : unreadable(error);
  }
  // Length 0 maps the whole section, so that VirtualQuery can tell its size, in whole pages.
  void* base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  MEMORY_BASIC_INFORMATION region{};
  if (base == nullptr || VirtualQuery(base, &region, sizeof region) == 0) {
    // Read before the cleanup calls, which may overwrite the last error.
    const DWORD error = GetLastError();
    if (base != nullptr) UnmapViewOfFile(base);
    CloseHandle(mapping);
    return unreadable(error);
  }
  ReadOnlyBlock block;
  block.status = BlockStatus::open;
  block.words = static_cast<const std::uint32_t*>(base);
  block.bytes = region.RegionSize;
  block.mappedBytes = std::min<std::size_t>(region.RegionSize, kFrameBytes);
  block.handle = mapping;
  return block;
}

void closeReadOnlyBlock(ReadOnlyBlock& block) noexcept {
  if (block.words != nullptr) UnmapViewOfFile(block.words);
  if (block.handle != nullptr) CloseHandle(block.handle);
  // The reset makes a second close do nothing.
  block = ReadOnlyBlock{};
}

NameNow lookAtReadOnlyBlock(const char* /*name*/, const ReadOnlyBlock& /*block*/) noexcept {
  return NameNow::same;
}

std::string describeSystemError(int error) {
  char text[256] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  std::string message(text, length);
  // Drops the line end and the full stop, so the text fits inside a longer line. A failed lookup
  // has length 0 and ends in the fallback with the number.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(error) : message;
}

// A named section is never anything but a section: nothing else can carry its name.
std::string describeForeignObject(const ForeignObject& /*object*/) {
  return "an object that is no section";
}

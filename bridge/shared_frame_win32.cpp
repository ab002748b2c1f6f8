#include <windows.h>

#include <algorithm>

#include "bridge/shared_frame.h"

// Windows named shared memory, backed by the paging file. The mapping handle is deliberately
// never closed: a named object loses its name when its last handle goes, even while views of it
// remain, and the DMX output program must still find the block by name after every instance has
// been closed. A block that already exists under the name is opened with the size it was made
// with; the view's region size (whole pages) is how much of it may be written.
SharedFrameView openSharedFrame(const char* name) noexcept {
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(kFrameBytes), name);
  if (mapping == nullptr) return {};
  void* base = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (base == nullptr) {
    CloseHandle(mapping);
    return {};
  }
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(base, &region, sizeof region) == 0) {
    UnmapViewOfFile(base);
    CloseHandle(mapping);
    return {};
  }
  return {static_cast<std::uint32_t*>(base),
          std::min<std::size_t>(region.RegionSize / 4, kFrameWords)};
}

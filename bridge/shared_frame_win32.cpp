#include <windows.h>

#include <algorithm>

#include "bridge/shared_frame.h"

// Windows named shared memory, backed by the paging file. The mapping handle is deliberately
// never closed: a named object loses its name when its last handle goes, even while views of it
// remain, and the DMX output program must still find the block by name after every instance has
// been closed. While the handle is open, nobody can take the name or shrink the section; only a
// host that closes handles it does not own can make the name go (or pass to another object).
// A block that already exists under the name is opened with the size it was made with; the
// view's region size (whole pages) is how much of it may be written.

namespace {

HANDLE handleOf(const SharedFrameView& view) noexcept {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(view.object[0]));
}

// Commits the view's first bytes, up to a frame, where the section only reserved them (a section
// another program made with SEC_RESERVE): writing a reserved page faults. Answers how many bytes
// from the start of the view can be written: the view's size (whole pages), at most a frame.
std::size_t commitView(void* base) noexcept {
  auto* next = static_cast<unsigned char*>(base);
  std::size_t usable = 0;
  while (usable < kFrameBytes) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(next, &region, sizeof region) == 0 || region.AllocationBase != base) break;
    const std::size_t span = std::min<std::size_t>(region.RegionSize, kFrameBytes - usable);
    if (region.State == MEM_RESERVE &&
        VirtualAlloc(next, span, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      break;
    }
    usable += span;
    next += span;
  }
  return usable;
}

// Whether two handles lead to the same kernel object. Where the system cannot say (Windows before
// 10 has no such call), the name is taken to carry the block for as long as the plug-in's own
// handle is open, which is what the name's lifetime rests on.
bool sameObject(HANDLE named, HANDLE ours) noexcept {
  using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
  static const auto compare = [] {
    HMODULE kernelBase = GetModuleHandleA("kernelbase.dll");
    return kernelBase != nullptr ? reinterpret_cast<Compare>(reinterpret_cast<void*>(
                                       GetProcAddress(kernelBase, "CompareObjectHandles")))
                                 : nullptr;
  }();
  if (compare != nullptr) return compare(named, ours) != FALSE;
  DWORD flags = 0;
  return GetHandleInformation(ours, &flags) != FALSE;
}

}  // namespace

SharedFrameView openSharedFrame(const char* name, void* /*at*/) noexcept {
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(kFrameBytes), name);
  if (mapping == nullptr) return {};
  void* base = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (base == nullptr) {
    CloseHandle(mapping);
    return {};
  }
  const std::size_t usable = commitView(base);
  if (usable < 4) {
    UnmapViewOfFile(base);
    CloseHandle(mapping);
    return {};
  }
  SharedFrameView view;
  view.words = static_cast<std::uint32_t*>(base);
  view.wordCount = usable / 4;
  view.object[0] = reinterpret_cast<std::uintptr_t>(mapping);
  return view;
}

BlockFate lookAtSharedFrame(const char* name, const SharedFrameView& view) noexcept {
  HANDLE named = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  if (named == nullptr) {
    // Access to the name refused: it may well still be ours, with its access list changed by
    // another program; the view stays as good as it was.
    return GetLastError() == ERROR_ACCESS_DENIED ? BlockFate::carried : BlockFate::replaced;
  }
  const bool same = sameObject(named, handleOf(view));
  CloseHandle(named);
  return same ? BlockFate::carried : BlockFate::replaced;
}

// A view a host thread may still be writing stays mapped: Windows has no way to put other memory
// in its place at the same address.
void retireSharedFrame(const SharedFrameView& /*view*/) noexcept {}

void releaseSharedFrame(const SharedFrameView& view) noexcept {
  if (view.words != nullptr) UnmapViewOfFile(view.words);
}

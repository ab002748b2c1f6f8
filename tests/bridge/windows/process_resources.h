#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include <malloc.h>

#include <cstddef>
#include <vector>

// What this process holds, as Windows counts it.

// Open kernel handles of the process, from the system's handle list (Wine answers
// GetProcessHandleCount with 0, so the count is taken from the list both systems keep).
inline std::size_t handleCount() {
  constexpr auto kBufferTooSmall = static_cast<NTSTATUS>(0xC0000004L);
  std::vector<unsigned char> buffer(1 << 16);
  NTSTATUS status = kBufferTooSmall;
  while (status == kBufferTooSmall) {
    buffer.resize(buffer.size() * 2);
    ULONG needed = 0;
    status = NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                                      static_cast<ULONG>(buffer.size()), &needed);
  }
  if (status != 0) return 0;
  const auto* list = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
  const ULONG self = GetCurrentProcessId();
  std::size_t handles = 0;
  for (ULONG i = 0; i < list->Count; ++i) {
    if (list->Handle[i].OwnerPid == self) ++handles;
  }
  return handles;
}

// Views of file mappings (the shared block's among them) in the process's address space.
inline std::size_t mappedViewCount() {
  std::size_t views = 0;
  const char* address = nullptr;
  MEMORY_BASIC_INFORMATION region{};
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.Type == MEM_MAPPED && region.BaseAddress == region.AllocationBase) ++views;
    address = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
  }
  return views;
}

// Bytes of the C runtime's heap in use, which the plug-in and the tests allocate from alike.
inline std::size_t heapBytesInUse() {
  _HEAPINFO entry{};
  std::size_t used = 0;
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  return used;
}

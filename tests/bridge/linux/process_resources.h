#pragma once

#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sanitizer_build.h"

#ifdef DMX_SANITIZER_ALLOCATOR
// The sanitizer runtimes' count of heap bytes handed out and not yet freed.
extern "C" std::size_t
__sanitizer_get_current_allocated_bytes();  // NOLINT(bugprone-reserved-identifier)
#endif

// What this process holds, as Linux lists it.

// Lines of /proc/self/maps: one per mapping.
inline std::size_t mappingCount() {
  std::ifstream maps("/proc/self/maps");
  std::size_t lines = 0;
  for (std::string line; std::getline(maps, line);) ++lines;
  return lines;
}

// The file each line of /proc/self/maps maps, in order; empty for anonymous memory. (Paths are
// taken up to the first blank, which is enough for the files tests look for.)
inline std::vector<std::string> mappedPaths() {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> paths;
  for (std::string line; std::getline(maps, line);) {
    // address, permissions, offset, device, inode, then the path, if any.
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5; ++i) fields >> field;
    std::string path;
    fields >> path;
    paths.push_back(path.starts_with("/") ? path : std::string());
  }
  return paths;
}

// Lines of /proc/self/maps that map the file at path (such as "/dev/shm/dmx512map_ruk").
inline std::size_t mappingCountOf(const std::string& path) {
  const std::vector<std::string> paths = mappedPaths();
  return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
}

// Entries of a folder of /proc/self, its own "." and ".." left out.
inline std::size_t entryCount(const char* folder) {
  DIR* listing = opendir(folder);
  if (listing == nullptr) return 0;
  std::size_t entries = 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') ++entries;
  }
  closedir(listing);
  return entries;
}

// Entries of /proc/self/fd: one per open descriptor (the listing's own included, every time).
inline std::size_t descriptorCount() { return entryCount("/proc/self/fd"); }

// Entries of /proc/self/task: one per thread.
inline std::size_t threadCount() { return entryCount("/proc/self/task"); }

// Heap bytes the program holds: what the C library's heap reports as in use, or, under a
// sanitizer, what its own heap has handed out.
inline std::size_t heapBytesInUse() {
#ifdef DMX_SANITIZER_ALLOCATOR
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
#endif
}

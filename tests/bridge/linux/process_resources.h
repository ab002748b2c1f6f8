#pragma once

#include <dirent.h>

#include <cstddef>
#include <fstream>
#include <string>

// What this process holds, as Linux lists it.

// Lines of /proc/self/maps: one per mapping.
inline std::size_t mappingCount() {
  std::ifstream maps("/proc/self/maps");
  std::size_t lines = 0;
  for (std::string line; std::getline(maps, line);) ++lines;
  return lines;
}

// Entries of /proc/self/fd: one per open descriptor (the listing's own included, every time).
inline std::size_t descriptorCount() {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return 0;
  std::size_t entries = 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') ++entries;
  }
  closedir(listing);
  return entries;
}

#pragma once

#include <cstddef>

// The platform floor of getting at the shared block: open the existing block by name and map
// it, with nothing else around it, and give the mapping back afterwards (which the plug-in
// itself never does).
struct BareMapping {
  void* base = nullptr;
  std::size_t bytes = 0;
};

// Opens the existing block called name and maps kFrameBytes of it readable and writable; an
// empty mapping when that fails.
BareMapping mapBlockDirectly(const char* name) noexcept;
void releaseBareMapping(BareMapping& mapping) noexcept;

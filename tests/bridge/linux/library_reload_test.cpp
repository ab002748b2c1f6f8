// Hosts load a plug-in library, look at it and unload it again, many times over a session (every
// plug-in scan does). Each cycle must give back the heap memory the library took. Each load maps
// the shared block anew and keeps that mapping to the end of the process, so that the block and
// its last frame stay; no other file may stay mapped.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/dmx_frame.h"
#include "tests/bridge/linux/process_resources.h"
#include "tests/support/fixture_host.h"
#include "tests/support/plugin_library.h"

namespace {

constexpr int kCycles = 50;
// The C library's loader keeps a few dozen bytes of its own for every library it has loaded and
// unloaded, the plug-in's or any other; what the plug-in's runtime would keep is a whole
// emergency pool of some 70 KB.
constexpr std::size_t kLoaderBytesPerCycle = 1024;

// Mappings of files other than the block: a library that stayed loaded, or anything else it
// left mapped. (Anonymous mappings are the heap's business, which is counted on its own; a
// sanitizer's heap maps more of them as it fills.)
std::size_t fileMappingsButTheBlock() {
  const std::string block = std::string("/dev/shm/") + kFrameMappingName;
  const std::vector<std::string> paths = mappedPaths();
  return static_cast<std::size_t>(
      std::count_if(paths.begin(), paths.end(),
                    [&](const std::string& path) { return !path.empty() && path != block; }));
}

TEST(LibraryReload, EachLoadAndUnloadGivesBackTheHeapItTook) {
  ASSERT_NO_FATAL_FAILURE(loadCreateCloseAndUnload(DMX_PLUGIN_LIBRARY, 2));
  const std::size_t heapBytes = heapBytesInUse();
  const std::size_t mappings = fileMappingsButTheBlock();

  ASSERT_NO_FATAL_FAILURE(loadCreateCloseAndUnload(DMX_PLUGIN_LIBRARY, kCycles));

  EXPECT_LE(heapBytesInUse(), heapBytes + kCycles * kLoaderBytesPerCycle);
  EXPECT_EQ(fileMappingsButTheBlock(), mappings);
}

}  // namespace

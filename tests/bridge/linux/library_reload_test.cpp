// Hosts load a plug-in library, look at it and unload it again, many times over a session (every
// plug-in scan does). Each cycle must give back the heap memory the library took and every
// mapping it made: the block's view goes with the library, while the block and its last frame
// stay. A host that leaked a mapping a cycle could map nothing more after some 65,000 of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/dmx_frame.h"
#include "bridge/universe_blocks.h"
#include "tests/bridge/linux/process_resources.h"
#include "tests/support/fixture_host.h"
#include "tests/support/plugin_library.h"
#include "tests/support/sanitizer_build.h"

namespace {

constexpr int kCycles = 50;
// Past the some 65,000 mappings a process may hold, had one stayed behind per cycle. A cycle takes
// some 0.15 ms in the debug build and up to ten times that under ThreadSanitizer, so the sanitizer
// builds make fewer: a mapping left behind shows in any count.
#ifdef DMX_SANITIZER_ALLOCATOR
constexpr int kChurnCycles = 20000;
#else
constexpr int kChurnCycles = 100000;
#endif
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

TEST(LibraryReload, LoadingAndUnloadingOverAndOverKeepsMappingsFlat) {
  const std::string block = std::string("/dev/shm/") + kFrameMappingName;
  ASSERT_NO_FATAL_FAILURE(loadCreateCloseAndUnload(DMX_PLUGIN_LIBRARY, 2));
  const std::size_t blockMappings = mappingCountOf(block);
  const std::size_t fileMappings = fileMappingsButTheBlock();
  const std::size_t mappings = mappingCount();

  ASSERT_NO_FATAL_FAILURE(loadCreateCloseAndUnload(DMX_PLUGIN_LIBRARY, kChurnCycles));

  EXPECT_EQ(mappingCountOf(block), blockMappings);
  EXPECT_EQ(fileMappingsButTheBlock(), fileMappings);
#ifndef DMX_SANITIZER_ALLOCATOR
  // A sanitizer's heap maps anonymous memory of its own as it fills.
  EXPECT_EQ(mappingCount(), mappings);
#else
  (void)mappings;
#endif
}

// The live plug-in maps a view of every universe's block it publishes into; all of them go with
// the library.
TEST(LibraryReload, TheLivePluginGivesBackTheViewOfEveryUniverseItPublishedInto) {
  const std::vector<unsigned> universes{2, 3, 64};
  const auto blockPath = [](unsigned universe) {
    return std::string("/dev/shm/") + universeBlockName(universe);
  };
  std::vector<std::size_t> before;
  for (const unsigned universe : universes) before.push_back(mappingCountOf(blockPath(universe)));
  {
    const PluginLibrary library(DMX_LIVE_PLUGIN_LIBRARY);
    ASSERT_TRUE(library.loaded()) << library.error();
    FixtureHost host;
    Plugin plugin = Plugin::create(library.entry(PluginLibrary::entryNames().front()));
    ASSERT_TRUE(plugin);
    publishOnEachUniverse(plugin, universes);
    for (std::size_t i = 0; i < universes.size(); ++i) {
      ASSERT_EQ(mappingCountOf(blockPath(universes[i])), before[i] + 1) << universes[i];
    }
    ASSERT_EQ(plugin.close(), 1);
  }

  for (std::size_t i = 0; i < universes.size(); ++i) {
    EXPECT_EQ(mappingCountOf(blockPath(universes[i])), before[i]) << universes[i];
  }
}

}  // namespace

// Hosts load a plug-in library, look at it and unload it again, many times over a session (every
// plug-in scan does). Each cycle must give back the heap memory the library took, and its view of
// the block, which on a 32-bit host is 64 KB of address space. (Each load opens the shared block
// anew and keeps that handle to the end of the process, so that the block's name and its last
// frame stay.)

#include <gtest/gtest.h>

#include "tests/bridge/windows/process_resources.h"
#include "tests/support/fixture_host.h"
#include "tests/support/plugin_library.h"

namespace {

constexpr int kCycles = 50;
// The system's loader keeps a few hundred bytes of its own for every library it has loaded and
// unloaded, the plug-in's or any other; what the plug-in's runtime would keep is a whole
// emergency pool of 19 KB (32-bit) or 72 KB (64-bit).
constexpr std::size_t kLoaderBytesPerCycle = 2048;

TEST(LibraryReload, EachLoadAndUnloadGivesBackTheHeapItTook) {
  ASSERT_NO_FATAL_FAILURE(loadCreateCloseAndUnload(DMX_PLUGIN_LIBRARY, 2));
  const std::size_t heapBytes = heapBytesInUse();
  const std::size_t views = mappedViewCount();

  ASSERT_NO_FATAL_FAILURE(loadCreateCloseAndUnload(DMX_PLUGIN_LIBRARY, kCycles));

  EXPECT_LE(heapBytesInUse(), heapBytes + kCycles * kLoaderBytesPerCycle);
  EXPECT_EQ(mappedViewCount(), views);
}

// The live plug-in maps a view of every universe's block it publishes into; all of them go with
// the library.
TEST(LibraryReload, TheLivePluginGivesBackTheViewOfEveryUniverseItPublishedInto) {
  ASSERT_NO_FATAL_FAILURE(loadCreateCloseAndUnload(DMX_LIVE_PLUGIN_LIBRARY, 1));
  const std::size_t views = mappedViewCount();
  {
    const PluginLibrary library(DMX_LIVE_PLUGIN_LIBRARY);
    ASSERT_TRUE(library.loaded()) << library.error();
    FixtureHost host;
    Plugin plugin = Plugin::create(library.entry(PluginLibrary::entryNames().front()));
    ASSERT_TRUE(plugin);
    publishOnEachUniverse(plugin, {2, 3, 64});
    ASSERT_GE(mappedViewCount(), views + 3);
    ASSERT_EQ(plugin.close(), 1);
  }

  EXPECT_EQ(mappedViewCount(), views);
}

}  // namespace

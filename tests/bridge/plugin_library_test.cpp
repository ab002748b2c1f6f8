#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/opcodes.h"
#include "tests/support/fixture_host.h"
#include "tests/support/plugin_library.h"

// The built library, driven as a host drives it: loaded from its file, entry looked up by name.
// This is where a library that refuses to load, an entry exported under the wrong name or bound
// to the wrong function, or a runtime that does not survive unloading shows up.

namespace {

constexpr VstInt32 kUniqueId = 0x52554B2B;  // 'RUK+'

// Creates an instance through entry, checks that it is ours and works, and closes it.
void createAndClose(PluginEntry entry) {
  FixtureHost host;
  Plugin plugin = Plugin::create(entry);
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin.record()->magic, kEffectMagic);
  EXPECT_EQ(plugin.record()->uniqueID, kUniqueId);
  EXPECT_EQ(plugin.programName(), "Luminastrator");
  ASSERT_FALSE(host.calls().empty());
  EXPECT_EQ(host.calls().front().opcode, audioMasterVersion);
  EXPECT_EQ(plugin.close(), 1);
}

class PluginLibraryEntry : public testing::TestWithParam<std::string> {};

TEST_P(PluginLibraryEntry, CreatesAWorkingInstance) {
  const PluginLibrary library(DMX_PLUGIN_LIBRARY);
  ASSERT_TRUE(library.loaded()) << library.error();
  const PluginEntry entry = library.entry(GetParam());
  ASSERT_NE(entry, nullptr);
  createAndClose(entry);
}

INSTANTIATE_TEST_SUITE_P(Exported, PluginLibraryEntry,
                         testing::ValuesIn(PluginLibrary::entryNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// Hosts load a plug-in to scan it, unload it, and load it again to use it; threads that start
// while it is loaded reach its load-time entry too.
TEST(PluginLibrary, WorksAgainAfterUnloadingAndOnNewThreads) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round + 1));
    const PluginLibrary library(DMX_PLUGIN_LIBRARY);
    ASSERT_TRUE(library.loaded()) << library.error();
    const PluginEntry entry = library.entry(PluginLibrary::entryNames().front());
    ASSERT_NE(entry, nullptr);
    std::thread worker([entry] { createAndClose(entry); });
    worker.join();
    createAndClose(entry);
  }
}

}  // namespace

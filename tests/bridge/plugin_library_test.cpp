#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>

#include "host/opcodes.h"
#include "tests/support/fixture_host.h"
#include "tests/support/plugin_library.h"
#include "tools/dmxframe/frame_reader.h"

// The built libraries, driven as a host drives them: loaded from their files, entry looked up by
// name. This is where a library that refuses to load, an entry exported under the wrong name or
// bound to the wrong function (or to the other plug-in's), or a runtime that does not survive
// unloading shows up.

namespace {

struct BuiltLibrary {
  const char* name;
  const char* path;
  VstInt32 uniqueId;
  bool publishesFromAudio;
};

const BuiltLibrary kLibraries[] = {
    {"Bridge", DMX_PLUGIN_LIBRARY, 0x52554B2B, false},    // 'RUK+'
    {"Live", DMX_LIVE_PLUGIN_LIBRARY, 0x52554B4C, true},  // 'RUKL'
};

// Creates an instance through entry, checks that it is the library's plug-in and works, and
// closes it.
void createAndClose(PluginEntry entry, VstInt32 uniqueId) {
  FixtureHost host;
  Plugin plugin = Plugin::create(entry);
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin.record()->magic, kEffectMagic);
  EXPECT_EQ(plugin.record()->uniqueID, uniqueId);
  EXPECT_EQ(plugin.programName(), "Luminastrator");
  ASSERT_FALSE(host.calls().empty());
  EXPECT_EQ(host.calls().front().opcode, audioMasterVersion);
  EXPECT_EQ(plugin.close(), 1);
}

class PluginLibraryEntry : public testing::TestWithParam<std::tuple<BuiltLibrary, std::string>> {};

TEST_P(PluginLibraryEntry, CreatesAWorkingInstance) {
  const auto& [built, entryName] = GetParam();
  const PluginLibrary library(built.path);
  ASSERT_TRUE(library.loaded()) << library.error();
  const PluginEntry entry = library.entry(entryName);
  ASSERT_NE(entry, nullptr);
  createAndClose(entry, built.uniqueId);
}

// The one difference between the two: what an audio callback does to the block.
TEST_P(PluginLibraryEntry, PublishesFromItsAudioCallbackOnlyWhenLive) {
  const auto& [built, entryName] = GetParam();
  const PluginLibrary library(built.path);
  ASSERT_TRUE(library.loaded()) << library.error();
  FixtureHost host;
  Plugin plugin = Plugin::create(library.entry(entryName));
  ASSERT_TRUE(plugin);
  ASSERT_EQ(plugin.paramDisplay(0), "      0");
  const FrameReader reader;
  plugin.setParameter(0, 0.5F);

  plugin.processReplacing(nullptr, nullptr, 0);

  EXPECT_EQ(reader.channel(0), built.publishesFromAudio ? 127.5F : 0.0F);
}

INSTANTIATE_TEST_SUITE_P(Exported, PluginLibraryEntry,
                         testing::Combine(testing::ValuesIn(kLibraries),
                                          testing::ValuesIn(PluginLibrary::entryNames())),
                         [](const testing::TestParamInfo<PluginLibraryEntry::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param);
                         });

// Hosts load a plug-in to scan it, unload it, and load it again to use it; threads that start
// while it is loaded reach its load-time entry too.
class PluginLibraryReload : public testing::TestWithParam<BuiltLibrary> {};

TEST_P(PluginLibraryReload, WorksAgainAfterUnloadingAndOnNewThreads) {
  const BuiltLibrary& built = GetParam();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round + 1));
    const PluginLibrary library(built.path);
    ASSERT_TRUE(library.loaded()) << library.error();
    const PluginEntry entry = library.entry(PluginLibrary::entryNames().front());
    ASSERT_NE(entry, nullptr);
    std::thread worker([entry, &built] { createAndClose(entry, built.uniqueId); });
    worker.join();
    createAndClose(entry, built.uniqueId);
  }
}

INSTANTIATE_TEST_SUITE_P(Built, PluginLibraryReload, testing::ValuesIn(kLibraries),
                         [](const testing::TestParamInfo<BuiltLibrary>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

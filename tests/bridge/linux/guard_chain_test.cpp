// The chain of SIGBUS handlers stays whole across library unloads: a library whose handler another
// handler passes faults on to must not go away, or the next SIGBUS would jump into code that is
// no longer there. Two libraries with the plug-in's code in one host is the case to expect (the
// bridge beside a second plug-in built from the same code).

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "bridge/dmx_frame.h"
#include "tests/bridge/linux/other_program.h"
#include "tests/bridge/linux/process_resources.h"
#include "tests/support/fixture_host.h"
#include "tests/support/plugin_library.h"
#include "tools/plughost/dynamic_library.h"

namespace {

// Whether the library at path is still loaded in the process.
bool stillLoaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

extern "C" void laterHandler(int /*signal*/) {}

class GuardChain : public testing::Test {
 protected:
  const BlockSetAside aside{kFrameMappingName};
  const std::string block = std::string("/dev/shm/") + kFrameMappingName;
};

}  // namespace

// The second library's guard goes on top of the first one's and passes faults on to it: the first
// stays loaded once the host has unloaded it.
TEST_F(GuardChain, ALibraryAnotherOnePassesFaultsToStaysLoaded) {
  {
    const PluginLibrary first(DMX_PLUGIN_LIBRARY);
    ASSERT_TRUE(first.loaded()) << first.error();
    FixtureHost host;
    Plugin instance = Plugin::create(first.entry(PluginLibrary::entryNames().front()));
    ASSERT_TRUE(instance);
    const std::size_t mappings = mappingCountOf(block);

    std::string error;
    const DynamicLibrary second = DynamicLibrary::open(WATCH_FIXTURE_LIBRARY, error);
    ASSERT_TRUE(second) << error;
    reinterpret_cast<void (*)()>(second.symbol("holdTheBlockForever"))();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mappingCountOf(block) == mappings && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(mappingCountOf(block), mappings + 1) << "the second library's guard is not in place";
    ASSERT_EQ(instance.close(), 1);
  }

  EXPECT_TRUE(stillLoaded(DMX_PLUGIN_LIBRARY));
}

// A handler of some other code goes on top of the library's: at its next look the library sees
// that and keeps itself loaded.
TEST_F(GuardChain, ALibraryOvertakenByAnotherHandlerKeepsItselfLoaded) {
  struct sigaction before {};
  {
    const PluginLibrary library(DMX_PLUGIN_LIBRARY);
    ASSERT_TRUE(library.loaded()) << library.error();
    FixtureHost host;
    Plugin instance = Plugin::create(library.entry(PluginLibrary::entryNames().front()));
    ASSERT_TRUE(instance);
    struct sigaction later {};
    later.sa_handler = &laterHandler;
    sigemptyset(&later.sa_mask);
    ASSERT_EQ(sigaction(SIGBUS, &later, &before), 0);
    // A display request a second after the last look makes the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    (void)instance.paramDisplay(0);
    ASSERT_EQ(instance.close(), 1);
  }

  EXPECT_TRUE(stillLoaded(DMX_PLUGIN_LIBRARY));
  // What this test put in place goes; the library's handler, which the test's never called,
  // stays loaded with the library.
  sigaction(SIGBUS, &before, nullptr);
}

// Without another handler above it, the library goes when it is unloaded, and so does its
// handler: the action before it is the process's again.
TEST_F(GuardChain, ALibraryOnTopGoesAndPutsTheEarlierActionBack) {
  if (stillLoaded(DMX_PLUGIN_LIBRARY)) {
    GTEST_SKIP() << "an earlier test in this process kept the library loaded for good";
  }
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
  {
    const PluginLibrary library(DMX_PLUGIN_LIBRARY);
    ASSERT_TRUE(library.loaded()) << library.error();
    FixtureHost host;
    Plugin instance = Plugin::create(library.entry(PluginLibrary::entryNames().front()));
    ASSERT_TRUE(instance);
    struct sigaction during {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &during), 0);
    EXPECT_NE(during.sa_sigaction, before.sa_sigaction) << "the library installed no guard";
    ASSERT_EQ(instance.close(), 1);
  }

  EXPECT_FALSE(stillLoaded(DMX_PLUGIN_LIBRARY));
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
  EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

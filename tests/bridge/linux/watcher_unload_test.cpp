// A library that holds its block watcher is unloaded with the hold still taken: its thread must
// be gone before its code is, and so must its view of the block.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "bridge/block_watcher.h"
#include "bridge/dmx_frame.h"
#include "tests/bridge/linux/process_resources.h"
#include "tools/plughost/dynamic_library.h"

TEST(WatcherUnload, UnloadingWithAHoldTakenStopsTheThreadAndReleasesTheView) {
  const std::string block = std::string("/dev/shm/") + kFrameMappingName;
  // A sanitizer starts a thread of its own along with the first thread of the program's.
  std::thread([] {}).join();
  const std::size_t threads = threadCount();
  const std::size_t blockMappings = mappingCountOf(block);
  {
    std::string error;
    const DynamicLibrary library = DynamicLibrary::open(WATCH_FIXTURE_LIBRARY, error);
    ASSERT_TRUE(library) << error;
    auto* holdForever = reinterpret_cast<void (*)()>(library.symbol("holdTheBlockForever"));
    ASSERT_NE(holdForever, nullptr);
    holdForever();
    EXPECT_EQ(threadCount(), threads + 1);
    // The thread's first look maps the block.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mappingCountOf(block) == blockMappings && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(mappingCountOf(block), blockMappings + 1);
  }

  EXPECT_EQ(threadCount(), threads);
  EXPECT_EQ(mappingCountOf(block), blockMappings);
  // A thread left ticking in code that is gone would have brought the process down by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * BlockWatcher::kTickMs));
}

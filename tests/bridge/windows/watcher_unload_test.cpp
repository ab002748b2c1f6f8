// A library that holds its block watcher is unloaded with the hold still taken: its thread holds
// a reference to the library, so the library stays loaded under the thread instead of going
// while the thread runs its code.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include "bridge/block_watcher.h"

TEST(WatcherUnload, UnloadingWithAHoldTakenLeavesTheLibraryToItsThread) {
  HMODULE library = LoadLibraryA(WATCH_FIXTURE_LIBRARY);
  ASSERT_NE(library, nullptr) << GetLastError();
  auto* holdForever = reinterpret_cast<void (*)()>(
      reinterpret_cast<void*>(GetProcAddress(library, "holdTheBlockForever")));
  ASSERT_NE(holdForever, nullptr);
  holdForever();

  ASSERT_TRUE(FreeLibrary(library));

  HMODULE stillThere = nullptr;
  EXPECT_TRUE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(holdForever)), &stillThere));
  EXPECT_EQ(stillThere, library);
  // The thread goes on ticking in code that is still there.
  Sleep(3 * BlockWatcher::kTickMs);
}

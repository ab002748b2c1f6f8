// The Windows layer of the shared block against the real named-object namespace: what the plug-in
// does when another program was there first.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "bridge/dmx_frame.h"
#include "bridge/frame_image.h"
#include "bridge/process_frame.h"
#include "bridge/shared_frame.h"
#include "tests/bridge/windows/kernel_handle.h"
#include "tests/support/fixture_host.h"

// The DMX output program may make the block before any instance exists; the plug-in opens it as
// it stands and publishes into it.
TEST(SharedFrameWin32, ABlockTheReaderMadeFirstIsOpenedAndWritten) {
  const Handle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          static_cast<DWORD>(kFrameBytes), kFrameMappingName));
  ASSERT_NE(mapping.get(), nullptr);
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the block was there";
  auto* readerView =
      static_cast<const std::uint32_t*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(readerView, nullptr);

  FrameImage image;
  image.setChannel(4, 63.75F);
  image.publishTo(processFrameView());

  EXPECT_EQ(readerView[1 + 4], std::bit_cast<std::uint32_t>(63.75F));
  UnmapViewOfFile(readerView);
}

// Another kind of object holding the name makes the block impossible to have. Instances still
// come and go; once the name is free, the next one gets the block.
TEST(SharedFrameWin32, ANameTakenByAnotherKindOfObjectLeavesInstancesWithoutABlock) {
  Handle event(CreateEventA(nullptr, TRUE, FALSE, kFrameMappingName));
  ASSERT_NE(event.get(), nullptr);
  FixtureHost host;

  EXPECT_EQ(openSharedFrame(kFrameMappingName).words, nullptr);
  Plugin without = Plugin::create();
  ASSERT_TRUE(without);
  EXPECT_EQ(processFrameView().words, nullptr);
  EXPECT_EQ(without.close(), 1);

  event.close();
  Plugin with = Plugin::create();
  ASSERT_TRUE(with);
  EXPECT_NE(processFrameView().words, nullptr);
  EXPECT_EQ(processFrameView().wordCount, kFrameWords);
}

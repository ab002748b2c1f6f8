#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>

#include "tests/support/foreign_object.h"
#include "tools/dmxout/frame_source.h"

// The shared block source on a POSIX block of its own name, so that nothing here touches the
// block the plug-in uses.

namespace {

class BlockOfItsOwn : public testing::Test {
 protected:
  void TearDown() override { (void)shm_unlink(path.c_str()); }

  // Makes the block with the given size; false when it could not.
  bool make(std::size_t bytes) {
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    const bool sized = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    close(fd);
    return sized;
  }

  std::string name = "dmxout_source_test_" + std::to_string(getpid());
  std::string path = "/" + name;
};

}  // namespace

TEST_F(BlockOfItsOwn, TellsAMissingBlockFromAnEmptyOneAndAShortOne) {
  SharedBlockSource source(name);
  EXPECT_EQ(source.open().state, BlockState::missing);

  // What a creator leaves for a moment between making the object and sizing it.
  ASSERT_TRUE(make(0));
  EXPECT_EQ(source.open().state, BlockState::empty);
  ASSERT_EQ(shm_unlink(path.c_str()), 0);

  ASSERT_TRUE(make(kFrameBytes - 4));
  const BlockCheck shortBlock = source.open();
  EXPECT_EQ(shortBlock.state, BlockState::tooSmall);
  EXPECT_EQ(shortBlock.bytes, kFrameBytes - 4);
}

// Another user's FIFO under the name: looked at without waiting, and named with its owner.
TEST_F(BlockOfItsOwn, TellsWhatElseCarriesTheNameWithoutWaiting) {
  const ForeignObjectAt fifo(name, ForeignKind::fifo);
  ASSERT_EQ(fifo.problem, "");
  SharedBlockSource source(name);

  const auto check = withoutHanging("/dev/shm/" + name, [&] { return source.open(); });

  ASSERT_TRUE(check.has_value()) << "the source waited in its open";
  EXPECT_EQ(check->state, BlockState::foreign);
  EXPECT_EQ(check->object, "a FIFO (named pipe) of " + ForeignObjectAt::ownerText());
}

TEST_F(BlockOfItsOwn, ReadsTheChannelEntriesOfAWholeFrame) {
  ASSERT_TRUE(make(kFrameBytes));
  const int fd = shm_open(path.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  void* base = mmap(nullptr, kFrameBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(base, MAP_FAILED);
  auto* frame = static_cast<DmxFrame*>(base);
  frame->head = 0xFFFFFFFF;
  frame->channels[0] = 127.5F;
  frame->channels[511] = 255.0F;

  SharedBlockSource source(name);
  ASSERT_EQ(source.open().state, BlockState::ready);
  std::array<float, kChannelCount> entries{};
  source.read(entries);

  EXPECT_EQ(entries[0], 127.5F);
  EXPECT_EQ(entries[1], 0.0F);
  EXPECT_EQ(entries[511], 255.0F);
  munmap(base, kFrameBytes);
}

namespace {

// Writes entry into channel (from 1) of the block at path, as the plug-in would.
void publish(const std::string& path, float entry, int channel = 1) {
  const int fd = shm_open(path.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, &entry, sizeof entry, off_t{4} * channel),
            static_cast<ssize_t>(sizeof entry));
  close(fd);
}

}  // namespace

// Another program puts a new block in the old one's place: the source says so once and reads
// the new one from then on.
TEST_F(BlockOfItsOwn, FollowsABlockThatWasReplacedAndSaysSoOnce) {
  ASSERT_TRUE(make(kFrameBytes));
  ASSERT_NO_FATAL_FAILURE(publish(path, 10.0F));
  SharedBlockSource source(name);
  ASSERT_EQ(source.open().state, BlockState::ready);
  std::array<float, kChannelCount> entries{};
  const Clock::TimePoint start{};
  ASSERT_EQ(source.follow(start), "");

  ASSERT_EQ(shm_unlink(path.c_str()), 0);
  ASSERT_TRUE(make(kFrameBytes));
  ASSERT_NO_FATAL_FAILURE(publish(path, 20.0F));
  const Clock::TimePoint later = start + std::chrono::seconds(1);  // it looks once a second

  EXPECT_EQ(source.follow(later),
            "the shared block \"" + name + "\" was replaced; reading the new one");
  EXPECT_EQ(source.follow(later), "");
  source.read(entries);
  EXPECT_EQ(entries[0], 20.0F);
}

// A block that shrank reads as far as it goes, and 0 past its end; nothing dies.
TEST_F(BlockOfItsOwn, ReadsAShrunkBlockAsFarAsItGoes) {
  ASSERT_TRUE(make(kFrameBytes));
  ASSERT_NO_FATAL_FAILURE(publish(path, 30.0F));
  ASSERT_NO_FATAL_FAILURE(publish(path, 40.0F, 24));  // the last channel 100 bytes hold
  ASSERT_NO_FATAL_FAILURE(publish(path, 50.0F, 25));
  SharedBlockSource source(name);
  ASSERT_EQ(source.open().state, BlockState::ready);
  const int fd = shm_open(path.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 100), 0);
  close(fd);
  std::array<float, kChannelCount> entries{};
  entries.fill(-1.0F);

  source.read(entries);  // through the old mapping, past the block's end
  EXPECT_EQ(source.follow(Clock::TimePoint{}),
            "the shared block \"" + name +
                "\" shrank to 100 bytes, smaller than a 16416-byte frame; channels past its end "
                "read as 0");
  source.read(entries);

  EXPECT_EQ(entries[0], 30.0F);
  EXPECT_EQ(entries[23], 40.0F);
  EXPECT_EQ(entries[24], 0.0F);
  EXPECT_EQ(entries[511], 0.0F);
}

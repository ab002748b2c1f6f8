// The POSIX layer of the shared block, on objects of its own name so that every case can shape
// the object first (absent, too small, someone else's, not shared memory at all).

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/frame_image.h"
#include "bridge/shared_frame.h"
#include "tests/bridge/linux/process_resources.h"
#include "tests/support/every_channel_session.h"

namespace {

constexpr off_t kAbsent = -1;
constexpr unsigned char kOtherProgramsByte = 0x5A;

// A shared-memory name no other test uses, and whatever a test made under it, removed again.
class ScratchObject {
 public:
  ScratchObject() {
    static std::atomic<unsigned> serial{0};
    name = "dmx512map_ruk_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  }
  ~ScratchObject() {
    shm_unlink(objectName().c_str());
    rmdir(filePath().c_str());
  }
  ScratchObject(const ScratchObject&) = delete;
  ScratchObject& operator=(const ScratchObject&) = delete;

  [[nodiscard]] const char* bare() const { return name.c_str(); }
  // Where glibc keeps the object; a directory made there takes the name.
  [[nodiscard]] std::string filePath() const { return "/dev/shm/" + name; }

  // Makes the object as another program would: size bytes of kOtherProgramsByte.
  void create(off_t size) const {
    const int fd = shm_open(objectName().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(ftruncate(fd, size), 0) << std::strerror(errno);
    const std::vector<unsigned char> fill(static_cast<std::size_t>(size), kOtherProgramsByte);
    ASSERT_EQ(write(fd, fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
    close(fd);
  }

  // Sizes the object without filling it: the file system keeps it sparse.
  void createSparse(off_t size) const {
    const int fd = shm_open(objectName().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(ftruncate(fd, size), 0) << std::strerror(errno);
    close(fd);
  }

  void giveTo(uid_t owner) const {
    const int fd = shm_open(objectName().c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(fchown(fd, owner, owner), 0) << std::strerror(errno);
    close(fd);
  }

  [[nodiscard]] struct stat status() const {
    struct stat info {};
    EXPECT_EQ(stat(filePath().c_str(), &info), 0) << std::strerror(errno);
    return info;
  }

  // The object's bytes, or its first limit bytes.
  [[nodiscard]] std::vector<unsigned char> contents(std::size_t limit = SIZE_MAX) const {
    const int fd = shm_open(objectName().c_str(), O_RDONLY, 0);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    struct stat info {};
    fstat(fd, &info);
    std::vector<unsigned char> bytes(std::min(static_cast<std::size_t>(info.st_size), limit));
    EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
    return bytes;
  }

 private:
  [[nodiscard]] std::string objectName() const { return "/" + name; }

  std::string name;
};

// An image with a value of its own in every channel, and its bytes as a block would hold them.
std::vector<unsigned char> fillImage(FrameImage& image) {
  std::vector<std::uint32_t> words(kFrameWords, 0);
  for (std::size_t i = 0; i < kChannelCount; ++i) {
    const float entry = static_cast<float>(i) + 0.25F;
    image.setChannel(i, entry);
    words[1 + i] = std::bit_cast<std::uint32_t>(entry);
  }
  std::vector<unsigned char> bytes(kFrameBytes);
  std::memcpy(bytes.data(), words.data(), kFrameBytes);
  return bytes;
}

// The bytes of a frame given as words, as a block holds them.
std::vector<unsigned char> bytesOf(const std::vector<std::uint32_t>& words) {
  std::vector<unsigned char> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

// A view the platform layer opened, given back at the end of the test.
class OpenedView {
 public:
  explicit OpenedView(const char* name) : view(openSharedFrame(name)) {}
  ~OpenedView() { releaseSharedFrame(view); }
  OpenedView(const OpenedView&) = delete;
  OpenedView& operator=(const OpenedView&) = delete;

  const SharedFrameView view;
};

struct SizeCase {
  const char* label;
  off_t existing;  // size of the object another program made first, or kAbsent
  std::size_t wordCount;
  off_t sizeAfter;

  friend void PrintTo(const SizeCase& row, std::ostream* out) { *out << row.label; }
};

// A block that can be had, made first by another program as the case says.
class UsableBlock : public testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override {
    if (GetParam().existing != kAbsent) {
      ASSERT_NO_FATAL_FAILURE(object.create(GetParam().existing));
    }
  }

  // The object keeps its size and holds published in the words view covers, and what the other
  // program left there beyond them.
  void expectWrittenOnlyWithin(const SharedFrameView& view,
                               const std::vector<unsigned char>& published) const {
    const std::vector<unsigned char> bytes = object.contents();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(GetParam().sizeAfter));
    const std::size_t written = view.wordCount * 4;
    const unsigned char before = GetParam().existing > 0 ? kOtherProgramsByte : 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(bytes[i], i < written ? published[i] : before) << "byte " << i;
    }
  }

  ScratchObject object;
};

enum class Obstacle { directory, otherUsersObject };

struct UnusableCase {
  const char* label;
  Obstacle obstacle;

  friend void PrintTo(const UnusableCase& row, std::ostream* out) { *out << row.label; }
};

// A name under which no block can be had, for the reason the case says.
class UnusableBlock : public testing::TestWithParam<UnusableCase> {
 protected:
  void SetUp() override {
    switch (GetParam().obstacle) {
      case Obstacle::directory:
        ASSERT_EQ(mkdir(object.filePath().c_str(), 0700), 0) << std::strerror(errno);
        break;
      case Obstacle::otherUsersObject:
        if (geteuid() != 0) GTEST_SKIP() << "making an object of another user needs root";
        ASSERT_NO_FATAL_FAILURE(object.createSparse(0));
        ASSERT_NO_FATAL_FAILURE(object.giveTo(65534));
        break;
    }
  }

  void expectObstacleAsItWas() const {
    const struct stat info = object.status();
    if (GetParam().obstacle == Obstacle::directory) {
      EXPECT_TRUE(S_ISDIR(info.st_mode));
    } else {
      EXPECT_EQ(info.st_size, size);
    }
  }

  ScratchObject object;
  off_t size = 0;
};

}  // namespace

TEST_P(UsableBlock, IsMappedAndWrittenOnlyAsFarAsItGoes) {
  FrameImage image;
  const std::vector<unsigned char> published = fillImage(image);

  const OpenedView opened(object.bare());
  const SharedFrameView& view = opened.view;
  ASSERT_NE(view.words, nullptr);
  EXPECT_EQ(view.wordCount, GetParam().wordCount);
  image.publishTo(view);

  expectWrittenOnlyWithin(view, published);
}

// The whole way a host goes: an instance on such a block answers every text and publishes no
// further than the block goes.
TEST_P(UsableBlock, AnInstanceOnItAnswersEveryTextAndPublishesOnlyWithinIt) {
  const OpenedView opened(object.bare());
  const SharedFrameView& view = opened.view;
  ASSERT_NE(view.words, nullptr);

  const std::vector<std::uint32_t> frame = driveEveryChannel(view);

  expectWrittenOnlyWithin(view, bytesOf(frame));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, UsableBlock,
    testing::Values(SizeCase{"Absent", kAbsent, kFrameWords, 16416},
                    SizeCase{"NewObjectOfAnotherProgram", 0, kFrameWords, 16416},
                    // A block of this user that is smaller than a frame is grown to one.
                    SizeCase{"HeadAndChannelsOnly", 2052, kFrameWords, 16416},
                    SizeCase{"PartOfTheLastChannel", 2050, kFrameWords, 16416},
                    SizeCase{"WholeFrameMadeByAReader", 16416, kFrameWords, 16416},
                    SizeCase{"LargerThanAFrame", 20000, kFrameWords, 20000}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.label); });

// Larger than the whole user address space: only the first frame of it is mapped, and an instance
// on it publishes there.
TEST(LargeBlock, OnlyItsFirstFrameIsMappedAndWritten) {
  ScratchObject object;
  constexpr off_t kSize = off_t{1} << 48;
  ASSERT_NO_FATAL_FAILURE(object.createSparse(kSize));
  const OpenedView opened(object.bare());
  const SharedFrameView& view = opened.view;
  ASSERT_NE(view.words, nullptr);
  EXPECT_EQ(view.wordCount, kFrameWords);

  const std::vector<std::uint32_t> frame = driveEveryChannel(view);

  EXPECT_EQ(object.status().st_size, kSize);
  EXPECT_EQ(object.contents(kFrameBytes), bytesOf(frame));
}

TEST(NewBlock, BelongsToTheCreatingUserAlone) {
  ScratchObject object;
  ASSERT_NE(OpenedView(object.bare()).view.words, nullptr);
  const struct stat info = object.status();
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_P(UnusableBlock, GivesAnEmptyViewAndLeavesTheObjectAsItWas) {
  const std::size_t descriptors = descriptorCount();

  const OpenedView opened(object.bare());
  const SharedFrameView& view = opened.view;

  EXPECT_EQ(view.words, nullptr);
  EXPECT_EQ(view.wordCount, 0U);
  EXPECT_EQ(descriptorCount(), descriptors);
  expectObstacleAsItWas();
}

// An instance that could not have the block still answers every text, and nothing crashes.
TEST_P(UnusableBlock, AnInstanceWithoutItStillAnswersEveryText) {
  const OpenedView opened(object.bare());
  const SharedFrameView& view = opened.view;
  ASSERT_EQ(view.words, nullptr);

  driveEveryChannel(view);

  expectObstacleAsItWas();
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, UnusableBlock,
    testing::Values(UnusableCase{"NameTakenByADirectory", Obstacle::directory},
                    UnusableCase{"ObjectOfAnotherUser", Obstacle::otherUsersObject}),
    [](const testing::TestParamInfo<UnusableCase>& info) { return std::string(info.param.label); });

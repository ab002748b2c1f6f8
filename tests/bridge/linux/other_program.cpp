/*
 * Changes a shared block from outside through its name, as a separate program would. One class
 * renames the block away and back around a test; the other alters or reads whatever object holds
 * the name at each call. Neither keeps a descriptor or mapping between calls.
 */
#include "tests/bridge/linux/other_program.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bridge/dmx_frame.h"

BlockSetAside::BlockSetAside(const std::string& name)
    : path("/dev/shm/" + name), aside(path + ".aside") {
  moved = std::rename(path.c_str(), aside.c_str()) == 0;
  // ENOENT means there was no block to set aside: moved stays false and the destructor restores
  // nothing.
  EXPECT_TRUE(moved || errno == ENOENT) << std::strerror(errno);
}

BlockSetAside::~BlockSetAside() {
  (void)std::remove(path.c_str());
  if (moved) {
    EXPECT_EQ(std::rename(aside.c_str(), path.c_str()), 0) << std::strerror(errno);
  }
}

// The "_new" name remains only if replaceWith stopped before its rename, so failed unlinks are
// ignored.
OtherProgram::~OtherProgram() {
  (void)shm_unlink(("/" + name).c_str());
  (void)shm_unlink(("/" + name + "_new").c_str());
}

void OtherProgram::truncateTo(off_t size) const {
  ASSERT_EQ(truncate(filePath().c_str(), size), 0) << std::strerror(errno);
}

void OtherProgram::remove() const {
  ASSERT_EQ(shm_unlink(("/" + name).c_str()), 0) << std::strerror(errno);
}

void OtherProgram::replaceWith(float entry) const {
  const std::string other = name + "_new";
  const int fd = shm_open(("/" + other).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::vector<float> words(kFrameWords, entry);
  // EXPECT rather than ASSERT, which would return before the close.
  EXPECT_EQ(write(fd, words.data(), kFrameBytes), static_cast<ssize_t>(kFrameBytes));
  close(fd);
  // Existing mappings keep the old object; only later opens by name reach the new one.
  ASSERT_EQ(std::rename(("/dev/shm/" + other).c_str(), filePath().c_str()), 0)
      << std::strerror(errno);
}

void OtherProgram::setMode(mode_t mode) const {
  ASSERT_EQ(chmod(filePath().c_str(), mode), 0) << std::strerror(errno);
}

void OtherProgram::giveTo(uid_t owner) const {
  ASSERT_EQ(chown(filePath().c_str(), owner, owner), 0) << std::strerror(errno);
}

void OtherProgram::fill(off_t from, off_t to, unsigned char byte) const {
  const int fd = open(filePath().c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  // from must not exceed to; fill(4, 12, b) writes 8 bytes at offset 4.
  const std::vector<unsigned char> bytes(static_cast<std::size_t>(to - from), byte);
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), from), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::vector<unsigned char> OtherProgram::contents() const {
  std::vector<unsigned char> bytes;
  const int fd = open(filePath().c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  struct stat info {};
  if (fstat(fd, &info) == 0) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    // A short read yields nothing rather than a partly zeroed copy.
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
      bytes.clear();
    }
  }
  close(fd);
  return bytes;
}

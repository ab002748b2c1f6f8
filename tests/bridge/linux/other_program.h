#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Moves the block called name out of its name for a test and back after it, so that a test may
// do anything to the name without disturbing a block in use on the machine. Renaming keeps the
// object itself, so every mapping of it, this process's own included, stays valid and sees the
// same block afterwards. Whatever the test left under the name goes.
class BlockSetAside {
 public:
  explicit BlockSetAside(const std::string& name);
  ~BlockSetAside();
  BlockSetAside(const BlockSetAside&) = delete;
  BlockSetAside& operator=(const BlockSetAside&) = delete;

 private:
  std::string path;
  std::string aside;
  bool moved = false;
};

// What another program may do to a POSIX shared block by its name while instances and readers
// use it. Each step is a test assertion: a step that fails, fails the test.
class OtherProgram {
 public:
  explicit OtherProgram(std::string name) : name(std::move(name)) {}
  // Whatever the test left under the name goes.
  ~OtherProgram();
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  [[nodiscard]] std::string filePath() const { return "/dev/shm/" + name; }

  void truncateTo(off_t size) const;
  void remove() const;
  // Puts a new block of a whole frame in the old one's place, in one step, holding entry in
  // every word.
  void replaceWith(float entry) const;
  void setMode(mode_t mode) const;
  void giveTo(uid_t owner) const;
  // Writes byte into [from, to) of the block.
  void fill(off_t from, off_t to, unsigned char byte) const;
  // The block's bytes; empty when it cannot be read.
  [[nodiscard]] std::vector<unsigned char> contents() const;

 private:
  std::string name;
};

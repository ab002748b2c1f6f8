#pragma once

#include <cstddef>
#include <string>

#include "tools/dmxframe/read_only_block.h"

// What a reader that follows the block by name found when it looked again, so that its program
// can say it, once.
struct BlockChange {
  enum class Kind {
    none,        // nothing to say
    replaced,    // another block carries the name now; the reader reads that one
    removed,     // no block carries the name; the reader reads on from the old one's last frame
    shrank,      // the block is smaller than a frame now; channels past its end read as 0
    whole,       // the block holds a whole frame again
    unreadable,  // the block that carries the name now cannot be read; the reader reads the old
    foreign,     // something that is no block carries the name now; the reader reads the old one
  };
  Kind kind = Kind::none;
  std::size_t bytes = 0;   // the block's size now, for replaced and shrank
  int error = 0;           // the system's error code, for unreadable
  ForeignObject object{};  // what carries the name, for foreign
};

// One line that says what happened to the block called name; empty for Kind::none.
std::string describeBlockChange(const BlockChange& change, const std::string& name);

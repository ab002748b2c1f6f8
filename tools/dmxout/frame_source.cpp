#include "tools/dmxout/frame_source.h"

BlockCheck SharedBlockSource::open() {
  reader.reset();
  reader.emplace(name.c_str());
  switch (reader->status()) {
    case BlockStatus::missing: reader.reset(); return {BlockState::missing};
    case BlockStatus::unreadable: {
      const int error = reader->error();
      reader.reset();
      return {BlockState::unreadable, 0, error, foreignOwner(name.c_str())};
    }
    case BlockStatus::foreign: {
      std::string object = describeForeignObject(reader->foreignObject());
      reader.reset();
      return {BlockState::foreign, 0, 0, std::nullopt, std::move(object)};
    }
    case BlockStatus::open: break;
  }
  const std::size_t bytes = reader->blockBytes();
  if (bytes >= kFrameBytes) return {BlockState::ready, bytes};
  reader.reset();
  // A creator makes the object first and sizes it next: an empty block is one being made.
  return {bytes == 0 ? BlockState::empty : BlockState::tooSmall, bytes};
}

void SharedBlockSource::read(std::span<float, kChannelCount> entries) const {
  // A block that shrank since it was opened holds fewer channels; the others read as 0.
  const std::size_t held = reader->channelCount();
  for (std::size_t i = 0; i < kChannelCount; ++i) entries[i] = i < held ? reader->channel(i) : 0.0F;
}

std::string SharedBlockSource::follow(Clock::TimePoint now) {
  if (!reader || now < nextLook) return {};
  nextLook = now + std::chrono::seconds(1);
  return describeBlockChange(reader->followName(), name);
}

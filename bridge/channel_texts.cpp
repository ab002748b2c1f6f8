#include "bridge/channel_texts.h"

#include <cstring>

#include "bridge/channel_index.h"

// Hosts ask for names and labels by the hundred whenever they draw their parameter lists, so
// the texts are copied with sizes known here rather than measured at every call.

namespace {

// "   99ch  " and its terminator: the names of channels 1 to 99 are one byte shorter.
constexpr std::size_t kShortNameBytes = kChannelNameBytes - 1;

}  // namespace

void writeChannelName(VstInt32 index, char* text) noexcept {
  if (!isChannelIndex(index) || text == nullptr) return;
  const ChannelName& name = kChannelNames[static_cast<std::size_t>(index)];
  if (name[kShortNameBytes - 1] == '\0') {
    std::memcpy(text, name.data(), kShortNameBytes);
  } else {
    std::memcpy(text, name.data(), kChannelNameBytes);
  }
}

void writeChannelLabel(char* label) noexcept {
  if (label != nullptr) std::memcpy(label, kChannelLabel, kChannelLabelBytes);
}

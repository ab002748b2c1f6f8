#include "bridge/channel_texts.h"

#include "bridge/channel_index.h"
#include "host/text_buffer.h"

void writeChannelName(VstInt32 index, char* text) noexcept {
  if (!isChannelIndex(index)) return;
  copyText(text, kChannelNames[static_cast<std::size_t>(index)].data(), kChannelNameBytes);
}

void writeChannelLabel(char* label) noexcept { copyText(label, kChannelLabel, kChannelLabelBytes); }

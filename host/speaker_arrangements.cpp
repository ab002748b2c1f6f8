#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/effect_core_ext.h"
#include "host/text_buffer.h"

// Speaker arrangements are blocks from the C heap (calloc/free), owned by whoever holds their
// address. A null holder is never written through: the operations that need one answer false
// (freeArrangement answers true, as it always does), and getSpeakerArrangement skips it.

bool EffectCoreExt::getSpeakerArrangement(VstSpeakerArrangement** inputHolder,
                                          VstSpeakerArrangement** outputHolder) noexcept {
  // What the holders held is overwritten, not released: the host owns it.
  if (inputHolder != nullptr) *inputHolder = nullptr;
  if (outputHolder != nullptr) *outputHolder = nullptr;
  return false;
}

bool EffectCoreExt::newArrangement(VstSpeakerArrangement** holder, VstInt32 count) noexcept {
  constexpr auto kMaxCount = (UINT32_MAX - kArrangementHeadBytes) / sizeof(VstSpeakerProperties);
  if (holder == nullptr || count < 0 || static_cast<std::uint64_t>(count) > kMaxCount) {
    return false;
  }
  std::free(*holder);
  *holder = static_cast<VstSpeakerArrangement*>(
      std::calloc(1, arrangementBytes(static_cast<std::size_t>(count))));
  if (*holder == nullptr) return false;
  (*holder)->numChannels = count;
  return true;
}

bool EffectCoreExt::freeArrangement(VstSpeakerArrangement** holder) noexcept {
  if (holder != nullptr) {
    std::free(*holder);
    *holder = nullptr;
  }
  return true;
}

bool EffectCoreExt::copySpeakerProperties(VstSpeakerProperties* to,
                                          VstSpeakerProperties* from) noexcept {
  if (to == nullptr || from == nullptr) return false;
  // A source name without a terminator in its field is cut to fit, never read past the field.
  copyText(to->name, from->name, sizeof to->name);
  to->type = from->type;
  to->azimuth = from->azimuth;
  to->elevation = from->elevation;
  to->radius = from->radius;
  to->reserved = from->reserved;
  std::memcpy(to->future, from->future, sizeof to->future);
  return true;
}

bool EffectCoreExt::copyArrangement(VstSpeakerArrangement** holder,
                                    VstSpeakerArrangement* from) noexcept {
  if (from == nullptr || holder == nullptr) return false;
  if (!freeArrangement(holder)) return false;
  if (!newArrangement(holder, from->numChannels)) return false;
  VstSpeakerArrangement* copy = *holder;
  copy->type = from->type;
  for (VstInt32 i = 0; i < copy->numChannels; ++i) {
    const auto speaker = static_cast<std::size_t>(i);
    if (!copySpeakerProperties(arrangementSpeaker(copy, speaker),
                               arrangementSpeaker(from, speaker))) {
      return false;
    }
  }
  return true;
}

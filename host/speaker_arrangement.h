#pragma once

#include <cstddef>

#include "host/vst_types.h"

// One speaker of a speaker arrangement: 112 bytes on every target.
struct VstSpeakerProperties {
  float azimuth;
  float elevation;
  float radius;
  float reserved;
  char name[64];
  VstInt32 type;
  char future[28];
};

static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerProperties, azimuth) == 0);
static_assert(offsetof(VstSpeakerProperties, elevation) == 4);
static_assert(offsetof(VstSpeakerProperties, radius) == 8);
static_assert(offsetof(VstSpeakerProperties, reserved) == 12);
static_assert(offsetof(VstSpeakerProperties, name) == 16);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
static_assert(offsetof(VstSpeakerProperties, future) == 84);

// The head of a speaker arrangement. In memory it is followed directly by numChannels
// speaker records, so a block is kArrangementHeadBytes + 112 * numChannels bytes long. The
// records are reached through arrangementSpeaker(), not through a member array, because their
// number is only known at run time.
struct VstSpeakerArrangement {
  VstInt32 type;
  VstInt32 numChannels;
};

inline constexpr std::size_t kArrangementHeadBytes = 8;

static_assert(sizeof(VstSpeakerArrangement) == kArrangementHeadBytes);
static_assert(offsetof(VstSpeakerArrangement, type) == 0);
static_assert(offsetof(VstSpeakerArrangement, numChannels) == 4);
static_assert(alignof(VstSpeakerProperties) <= alignof(VstSpeakerArrangement));

// Bytes of an arrangement block with count speakers.
constexpr std::size_t arrangementBytes(std::size_t count) {
  return kArrangementHeadBytes + sizeof(VstSpeakerProperties) * count;
}

// Speaker i of an arrangement block.
inline VstSpeakerProperties* arrangementSpeaker(VstSpeakerArrangement* arrangement, std::size_t i) {
  auto* bytes = reinterpret_cast<unsigned char*>(arrangement);
  return reinterpret_cast<VstSpeakerProperties*>(bytes + arrangementBytes(i));
}

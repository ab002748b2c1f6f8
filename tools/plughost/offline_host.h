#pragma once

#include <cstdio>

#include "host/aeffect.h"

// The host side of the callback that plughost hands to a plug-in. It answers like a simple
// offline host: its interface version, sample rate, block size, which pins are connected and
// its own name; every other request gets 0 ("not supported").

inline constexpr VstIntPtr kOfflineHostVersion = 2300;
inline constexpr char kOfflineHostVendor[] = "dmx_bridge";
inline constexpr char kOfflineHostProduct[] = "plughost";
inline constexpr VstIntPtr kOfflineHostVendorVersion = 1;

// What the host answers with. The callback carries no context of its own and plughost hosts one
// plug-in at a time, so the settings are process-wide.
struct OfflineHostSettings {
  VstInt32 sampleRate = 44100;
  VstInt32 blockSize = 512;
  std::FILE* trace = nullptr;  // every request is logged here when set
};

void configureOfflineHost(const OfflineHostSettings& settings);
const OfflineHostSettings& offlineHostSettings();

VstIntPtr VST_CALL offlineHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                       VstIntPtr value, void* ptr, float opt) noexcept;

// The interface name of a host request ("audioMasterVersion"), or null for an unknown number.
const char* hostOpcodeName(VstInt32 opcode);

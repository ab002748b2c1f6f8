#pragma once

#include <array>

#include "host/aeffect.h"

// The plug-ins of DMX Bridge, known by their unique IDs: they publish their channels (the first
// 512 parameters) into their universe's shared block, so plughost starts their instances at the
// levels that block holds and says what a command published.

struct BridgePlugin {
  VstInt32 uniqueId;
  bool publishesFromAudio;  // every audio callback publishes every channel, not only displays
};

inline constexpr std::array kBridgePlugins = {
    BridgePlugin{0x52554B2B, false},  // 'RUK+', dmx_bridge: on display requests
    BridgePlugin{0x52554B4C, true},   // 'RUKL', dmx_bridge_live: on display requests and audio
};

// The entry of the plug-in whose record this is, or null for any other plug-in.
inline const BridgePlugin* bridgePluginOf(const AEffect& record) {
  for (const BridgePlugin& plugin : kBridgePlugins) {
    if (plugin.uniqueId == record.uniqueID) return &plugin;
  }
  return nullptr;
}

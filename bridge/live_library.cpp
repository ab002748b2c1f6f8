#include "bridge/library_entry.h"
#include "bridge/live_plugin_main.h"

// dmx_bridge_live: instances publish on display requests and from their audio callbacks.
AEffect* VST_CALL libraryEntry(audioMasterCallback hostCallback) noexcept {
  return livePluginMain(hostCallback);
}

#include "bridge/library_entry.h"
#include "bridge/plugin_main.h"

// dmx_bridge: instances publish on display requests only.
AEffect* VST_CALL libraryEntry(audioMasterCallback hostCallback) noexcept {
  return pluginMain(hostCallback);
}

/*
 * Creates live instances through createForHost, so a refused host touches no publication claim.
 */
#include "bridge/live_plugin_main.h"

#include "bridge/dmx_bridge_live.h"
#include "bridge/instance_entry.h"

AEffect* VST_CALL livePluginMain(audioMasterCallback hostCallback) noexcept {
  return createForHost<DmxBridgeLive>(hostCallback);
}

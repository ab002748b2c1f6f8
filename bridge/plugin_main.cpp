/*
 * Has createForHost query the host's version before any DmxBridge is constructed.
 */
#include "bridge/plugin_main.h"

#include "bridge/dmx_bridge.h"
#include "bridge/instance_entry.h"

AEffect* VST_CALL pluginMain(audioMasterCallback hostCallback) noexcept {
  return createForHost<DmxBridge>(hostCallback);
}

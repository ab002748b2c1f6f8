#pragma once

#include "host/aeffect.h"

// Creates one DmxBridge instance for a host and answers the address of its effect record, or null
// when no instance was made (no callback, a host that answers 0 to the version query, or no
// memory). Runs on whichever host thread calls it; never throws. The dmx_bridge library exports
// it under the symbol names the hosts look up (main, and VSTPluginMain where hosts want that).
AEffect* VST_CALL pluginMain(audioMasterCallback hostCallback) noexcept;

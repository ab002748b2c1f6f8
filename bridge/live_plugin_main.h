#pragma once

#include "host/aeffect.h"

// The entry of the live plug-in: as pluginMain, with a DmxBridgeLive instance.
AEffect* VST_CALL livePluginMain(audioMasterCallback hostCallback) noexcept;

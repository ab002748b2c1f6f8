#include "bridge/plugin_main.h"

#include <new>

#include "bridge/dmx_bridge.h"
#include "host/opcodes.h"

AEffect* VST_CALL pluginMain(audioMasterCallback hostCallback) noexcept {
  if (hostCallback == nullptr) return nullptr;
  if (hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0F) == 0) return nullptr;
  auto* instance = new (std::nothrow) DmxBridge(hostCallback);
  return instance != nullptr ? instance->record() : nullptr;
}

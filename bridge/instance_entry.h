#pragma once

#include <new>

#include "host/aeffect.h"
#include "host/opcodes.h"

// What every plug-in entry does for a host: ask the host for its version, make one Instance on
// the heap and answer the address of its effect record; null when no instance was made (no
// callback, a host that answers 0 to the version query, or no memory). Never throws.
template <typename Instance>
AEffect* createForHost(audioMasterCallback hostCallback) noexcept {
  if (hostCallback == nullptr) return nullptr;
  if (hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0F) == 0) return nullptr;
  auto* instance = new (std::nothrow) Instance(hostCallback);
  return instance != nullptr ? instance->record() : nullptr;
}

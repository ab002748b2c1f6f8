#pragma once

#include <cstddef>
#include <cstdint>

#include "host/vst_types.h"

// The key record the editor key opcodes (effEditKeyDown, effEditKeyUp) hand to an editor.
struct VstKeyCode {
  VstInt32 character;
  std::uint8_t virt;
  std::uint8_t modifier;
};

static_assert(sizeof(VstKeyCode) == 8);
static_assert(offsetof(VstKeyCode, character) == 0);
static_assert(offsetof(VstKeyCode, virt) == 4);
static_assert(offsetof(VstKeyCode, modifier) == 5);

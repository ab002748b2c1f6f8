#pragma once

#include <cstdint>

// The integer widths of the VST 2 interface. The dispatcher's value argument and every
// dispatcher or host-callback answer are as wide as a pointer, because some opcodes carry
// addresses in them.
using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "only 32- and 64-bit targets exist");
static_assert(sizeof(float) == 4, "float must be IEEE 754 single precision");
static_assert(sizeof(VstIntPtr) == sizeof(void*));

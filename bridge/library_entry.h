#pragma once

#include "host/aeffect.h"

// The plug-in entry of the library being linked, which the exported symbols call. Each plug-in
// library links exactly one definition: bridge_library.cpp or live_library.cpp.
AEffect* VST_CALL libraryEntry(audioMasterCallback hostCallback) noexcept;

#pragma once

#include "host/aeffect.h"

// The five functions whose addresses stand in the effect record. Each finds its instance
// through the record's object field and calls one virtual operation of it, so the most derived
// class answers. They run on whichever host thread calls them and never throw.

VstIntPtr VST_CALL entryDispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                   VstIntPtr value, void* ptr, float opt) noexcept;
void VST_CALL entryProcess(AEffect* effect, float** inputs, float** outputs,
                           VstInt32 sampleFrames) noexcept;
void VST_CALL entrySetParameter(AEffect* effect, VstInt32 index, float value) noexcept;
float VST_CALL entryGetParameter(AEffect* effect, VstInt32 index) noexcept;
void VST_CALL entryProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                    VstInt32 sampleFrames) noexcept;

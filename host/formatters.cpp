#include "host/effect_core.h"
#include "host/text_buffer.h"

// Placeholder bodies until the value-to-text formatters land: each writes an empty text.

void EffectCore::formatDecibels(float /*value*/, char* text) noexcept { writeEmptyText(text); }

void EffectCore::formatHertz(float /*samples*/, char* text) noexcept { writeEmptyText(text); }

void EffectCore::formatMilliseconds(float /*samples*/, char* text) noexcept {
  writeEmptyText(text);
}

void EffectCore::formatFloat(float /*value*/, char* text) noexcept { writeEmptyText(text); }

void EffectCore::formatInteger(VstInt32 /*value*/, char* text) noexcept { writeEmptyText(text); }

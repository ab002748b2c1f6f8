// Plug-in libraries for plughost's tests. FIXTURE_KIND picks what the library does:
//   1  exports no entry at all
//   2  VSTPluginMain returns null
//   3  only main is exported, and it returns a record with a bad magic
//   4  a plug-in with four channels and a fifth parameter, Universe, that steps through the
//      universes 1 to 64 as its display text shows them (value v shows 1 + round(v * 63))
// The third also shows that plughost falls back to main when VSTPluginMain is missing.

#include "bridge/export_name.h"
#include "host/aeffect.h"

#if defined(_WIN32)
#define FIXTURE_EXPORT __declspec(dllexport)
#else
#define FIXTURE_EXPORT __attribute__((visibility("default")))
#endif

#if FIXTURE_KIND == 1

extern "C" FIXTURE_EXPORT int fixtureNotAnEntry() { return 0; }

#elif FIXTURE_KIND == 2

extern "C" FIXTURE_EXPORT AEffect* VST_CALL VSTPluginMain(audioMasterCallback) { return nullptr; }

#elif FIXTURE_KIND == 3

namespace {
AEffect record{};
}

// On Windows the module-definition file exports this function as main.
extern "C" AEffect* VST_CALL fixtureMain(audioMasterCallback) PLUGIN_EXPORT("main");
extern "C" AEffect* VST_CALL fixtureMain(audioMasterCallback) {
  record.magic = 0x12345678;
  return &record;
}

#elif FIXTURE_KIND == 4

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/opcodes.h"

namespace {

constexpr VstInt32 kUniverseIndex = 4;
constexpr int kUniverses = 64;

AEffect record{};
std::array<float, kUniverseIndex + 1> values{};

void writeText(void* ptr, const char* text) { std::memcpy(ptr, text, std::strlen(text) + 1); }

bool isParameter(VstInt32 index) { return index >= 0 && index <= kUniverseIndex; }

long universeOf(float value) {
  return 1 + std::lround(std::clamp(value, 0.0F, 1.0F) * static_cast<float>(kUniverses - 1));
}

VstIntPtr VST_CALL dispatcher(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr,
                              float) {
  const bool universe = index == kUniverseIndex;
  char text[16] = {};
  if (!isParameter(index)) return 0;
  switch (opcode) {
    case effGetParamName: writeText(ptr, universe ? "Universe" : "Channel"); return 0;
    case effGetParamDisplay:
      (void)std::snprintf(text, sizeof text, "%ld",
                          universe ? universeOf(values[kUniverseIndex])
                                   : std::lround(values[static_cast<std::size_t>(index)] * 255));
      writeText(ptr, text);
      return 0;
    default: return 0;
  }
}

void VST_CALL setParameter(AEffect*, VstInt32 index, float value) {
  if (isParameter(index)) values[static_cast<std::size_t>(index)] = value;
}

float VST_CALL getParameter(AEffect*, VstInt32 index) {
  return isParameter(index) ? values[static_cast<std::size_t>(index)] : 0.0F;
}

void VST_CALL process(AEffect*, float**, float**, VstInt32) {}

}  // namespace

extern "C" FIXTURE_EXPORT AEffect* VST_CALL VSTPluginMain(audioMasterCallback) {
  record.magic = kEffectMagic;
  record.dispatcher = &dispatcher;
  record.setParameter = &setParameter;
  record.getParameter = &getParameter;
  record.process = &process;
  record.numParams = kUniverseIndex + 1;
  record.uniqueID = 0x556E6976;  // 'Univ'
  return &record;
}

#endif

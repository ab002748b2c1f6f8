// Broken plug-in libraries for plughost's error tests. FIXTURE_KIND picks the fault:
//   1  exports no entry at all
//   2  VSTPluginMain returns null
//   3  only main is exported, and it returns a record with a bad magic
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

#endif

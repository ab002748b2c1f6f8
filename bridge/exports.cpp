#include "bridge/export_name.h"
#include "bridge/library_entry.h"

// The entry points a host looks up in the library. Both create an instance the same way;
// current Linux hosts look for VSTPluginMain first, older hosts and Windows hosts for main.
extern "C" {

AEffect* VST_CALL exportedMain(audioMasterCallback hostCallback) noexcept PLUGIN_EXPORT("main");
AEffect* VST_CALL exportedVstPluginMain(audioMasterCallback hostCallback) noexcept
    PLUGIN_EXPORT("VSTPluginMain");

AEffect* VST_CALL exportedMain(audioMasterCallback hostCallback) noexcept {
  return libraryEntry(hostCallback);
}

AEffect* VST_CALL exportedVstPluginMain(audioMasterCallback hostCallback) noexcept {
  return libraryEntry(hostCallback);
}

}  // extern "C"

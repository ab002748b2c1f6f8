#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Finding a plug-in by name, as hosts do: "plughost info dmx_bridge" looks for dmx_bridge.so
// (dmx_bridge.dll on Windows) in the folders hosts search for VST 2 plug-ins and their
// subfolders. A path is used as it is.

// The value of an environment variable; nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The environment of this process.
std::optional<std::string> processEnvironment(const char* name);

// The folders hosts search on this platform, in the order plughost searches them: the entries
// of VST_PATH first, then the platform's usual folders (implemented once per platform).
std::vector<std::string> pluginFolders(const Environment& environment);

// What separates the entries of VST_PATH here (':' or ';'), and a plug-in library's file name
// suffix (".so" or ".dll"); implemented once per platform.
char pluginPathSeparator();
const char* pluginSuffix();

// The plug-in text names: text itself when it names a file or holds a folder separator, else
// the file called text, or text and the suffix, in the first of folders that holds one (the
// least deep one there, the first by name among equals). On failure error says where it looked.
std::optional<std::string> locatePlugin(const std::string& text,
                                        const std::vector<std::string>& folders,
                                        std::string& error);

// The entries of a VST_PATH-like list, empty ones left out.
std::vector<std::string> splitPathList(const std::string& list, char separator);

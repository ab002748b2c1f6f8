#pragma once

#include <string>

#include "host/aeffect.h"
#include "tools/plughost/dynamic_library.h"

// The plug-in entry function a library exports (VSTPluginMain, or main in older plug-ins).
using PluginEntry = AEffect*(VST_CALL*)(audioMasterCallback hostCallback);

// One plug-in instance that plughost hosts, driven only through its effect record. Creating it
// calls the entry with the offline host's callback, checks the record and sends effOpen;
// destroying it sends effClose and then unloads the library.
class HostedPlugin {
 public:
  HostedPlugin() = default;
  ~HostedPlugin();
  HostedPlugin(const HostedPlugin&) = delete;
  HostedPlugin& operator=(const HostedPlugin&) = delete;
  HostedPlugin(HostedPlugin&& other) noexcept;
  HostedPlugin& operator=(HostedPlugin&& other) noexcept;

  // Loads the library at path and creates one instance through its entry. On failure the result
  // is empty and error holds a one-line reason that starts with path.
  static HostedPlugin load(const std::string& path, std::string& error);

  // Creates one instance through an entry at hand; label names it in error texts.
  static HostedPlugin create(PluginEntry entry, const std::string& label, std::string& error);

  explicit operator bool() const { return effect != nullptr; }
  [[nodiscard]] const AEffect& record() const { return *effect; }

  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0F) const;
  void setParameter(VstInt32 index, float value) const;
  [[nodiscard]] float getParameter(VstInt32 index) const;
  void process(float** inputs, float** outputs, VstInt32 frames) const;
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) const;

  // Asks for a text through a dispatcher opcode (a program name, a parameter's name, label or
  // display) in a zeroed buffer far larger than any plug-in writes, and answers it.
  [[nodiscard]] std::string text(VstInt32 opcode, VstInt32 index = 0) const;

  // Sends effClose and unloads the library; the instance is gone afterwards.
  void close();

 private:
  HostedPlugin(DynamicLibrary library, AEffect* effect)
      : library(std::move(library)), effect(effect) {}

  DynamicLibrary library;
  AEffect* effect = nullptr;
};

// The entry a library exports: VSTPluginMain, else main; null when it has neither.
PluginEntry findPluginEntry(const DynamicLibrary& library);

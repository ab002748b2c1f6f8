#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/aeffect.h"
#include "tools/plughost/hosted_plugin.h"

// A plug-in made for plughost's tests: every record field holds a different value, so a host
// that reads the wrong one shows it, and every call through the record is logged.
class FakePlugin {
 public:
  // How processReplacing and process treat the outputs.
  enum class Output { Untouched, DoubledInput, NotANumber };

  FakePlugin();
  ~FakePlugin();
  FakePlugin(const FakePlugin&) = delete;
  FakePlugin& operator=(const FakePlugin&) = delete;

  // The entry function that hands out the record of the FakePlugin alive at the time.
  static PluginEntry entry();

  AEffect record{};
  Output output = Output::Untouched;
  std::vector<float> parameters = {0.25F, 0.5F, 0.75F, 1.0F};
  std::string programName = "fake program";
  std::string effectName = "Fake Effect";
  std::string vendor = "Fake Vendor";
  std::string product = "Fake Product";
  VstIntPtr vstVersion = 2400;
  VstIntPtr category = 2;
  // A parameter's name where one is given here; "name N" for the others.
  std::vector<std::string> names;
  // The display text of a parameter at a value; "shows VALUE" without it.
  std::function<std::string(VstInt32 index, float value)> display;

  // Every call through the record, in order, e.g. "dispatch 7 2" or "set 1 0.5".
  std::vector<std::string> log;

 private:
  static FakePlugin& of(AEffect* effect);
  static VstIntPtr VST_CALL dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                       VstIntPtr value, void* ptr, float opt);
  static void VST_CALL process(AEffect* effect, float** inputs, float** outputs, VstInt32 frames);
  static void VST_CALL processReplacing(AEffect* effect, float** inputs, float** outputs,
                                        VstInt32 frames);
  static void VST_CALL setParameter(AEffect* effect, VstInt32 index, float value);
  static float VST_CALL getParameter(AEffect* effect, VstInt32 index);
  void writeOutputs(float** inputs, float** outputs, VstInt32 frames) const;
};

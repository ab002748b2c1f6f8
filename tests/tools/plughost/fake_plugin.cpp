/*
 * Plays a plug-in inside the test process, with no library to load. The constructor fills an
 * AEffect record with pointers to static callbacks and registers the object in current, from which
 * the entry function hands out the record. Each callback finds its FakePlugin again through the
 * record's object pointer.
 */
#include "tests/tools/plughost/fake_plugin.h"

#include <cstring>
#include <limits>

#include "host/effect_flags.h"
#include "host/opcodes.h"
#include "tools/plughost/text_output.h"

namespace {

// The FakePlugin built last, or null once that one is destroyed. The entry function has no
// argument that could say which object is meant, so it looks here.
FakePlugin* current = nullptr;

AEffect* VST_CALL fakeEntry(audioMasterCallback) {
  return current != nullptr ? &current->record : nullptr;
}

// The buffer behind ptr must hold text.size() + 1 bytes, as the terminating null is copied too.
void writeText(void* ptr, const std::string& text) {
  std::memcpy(ptr, text.c_str(), text.size() + 1);
}

}  // namespace

FakePlugin::FakePlugin() {
  record.magic = kEffectMagic;
  record.dispatcher = &dispatcher;
  record.process = &process;
  record.setParameter = &setParameter;
  record.getParameter = &getParameter;
  record.numPrograms = 3;
  // Taken once, from the four default parameters. A test that resizes parameters afterwards must
  // set numParams itself.
  record.numParams = static_cast<VstInt32>(parameters.size());
  record.numInputs = 1;
  record.numOutputs = 2;
  record.flags = effFlagsCanReplacing | effFlagsHasVu;
  record.initialDelay = 64;
  record.ioRatio = 1.0F;
  record.object = this;
  record.uniqueID = 0x46616B65;  // 'Fake'
  record.version = 7;
  record.processReplacing = &processReplacing;
  current = this;
}

FakePlugin::~FakePlugin() {
  // An older object that dies after a newer one was built must leave the newer one registered.
  if (current == this) current = nullptr;
}

PluginEntry FakePlugin::entry() { return &fakeEntry; }

FakePlugin& FakePlugin::of(AEffect* effect) { return *static_cast<FakePlugin*>(effect->object); }

VstIntPtr VST_CALL FakePlugin::dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt) {
  FakePlugin& fake = of(effect);
  // Logged before the switch, so opcodes that fall to the default show up as well.
  fake.log.push_back("dispatch " + std::to_string(opcode) + " " + std::to_string(index) + " " +
                     std::to_string(value) + " " + floatText(opt));
  // A negative index becomes a huge size_t: the name lookup then falls back to "name N", and at()
  // throws instead of reading outside the vector.
  const auto parameter = static_cast<std::size_t>(index);
  switch (opcode) {
    case effGetProgramName: writeText(ptr, fake.programName); return 0;
    case effGetParamName:
      writeText(ptr, parameter < fake.names.size() ? fake.names[parameter]
                                                   : "name " + std::to_string(index));
      return 0;
    case effGetParamLabel: writeText(ptr, "label " + std::to_string(index)); return 0;
    case effGetParamDisplay: {
      const float value = fake.parameters.at(parameter);
      writeText(ptr, fake.display ? fake.display(index, value) : "shows " + floatText(value));
      return 0;
    }
    case effGetEffectName: writeText(ptr, fake.effectName); return 1;
    case effGetVendorString: writeText(ptr, fake.vendor); return 1;
    case effGetProductString: writeText(ptr, fake.product); return 1;
    case effGetVstVersion: return fake.vstVersion;
    case effGetPlugCategory: return fake.category;
    default: return 0;
  }
}

// Input channel 0 feeds every output. Without inputs the pointer is not read and silence is used.
// Untouched writes nothing, so the caller's buffers keep what they held.
void FakePlugin::writeOutputs(float** inputs, float** outputs, VstInt32 frames) const {
  for (VstInt32 channel = 0; channel < record.numOutputs; ++channel) {
    for (VstInt32 n = 0; n < frames; ++n) {
      const float input = record.numInputs > 0 ? inputs[0][n] : 0.0F;
      if (output == Output::DoubledInput) outputs[channel][n] = 2.0F * input;
      if (output == Output::NotANumber) {
        outputs[channel][n] = std::numeric_limits<float>::quiet_NaN();
      }
    }
  }
}

void VST_CALL FakePlugin::process(AEffect* effect, float** inputs, float** outputs,
                                  VstInt32 frames) {
  of(effect).log.push_back("process " + std::to_string(frames));
  of(effect).writeOutputs(inputs, outputs, frames);
}

void VST_CALL FakePlugin::processReplacing(AEffect* effect, float** inputs, float** outputs,
                                           VstInt32 frames) {
  of(effect).log.push_back("processReplacing " + std::to_string(frames));
  of(effect).writeOutputs(inputs, outputs, frames);
}

void VST_CALL FakePlugin::setParameter(AEffect* effect, VstInt32 index, float value) {
  FakePlugin& fake = of(effect);
  fake.log.push_back("set " + std::to_string(index) + " " + floatText(value));
  fake.parameters.at(static_cast<std::size_t>(index)) = value;
}

float VST_CALL FakePlugin::getParameter(AEffect* effect, VstInt32 index) {
  return of(effect).parameters.at(static_cast<std::size_t>(index));
}

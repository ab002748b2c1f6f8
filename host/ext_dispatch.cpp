#include <cmath>
#include <cstdint>

#include "host/effect_core_ext.h"

namespace {

VstIntPtr boolean(bool answer) noexcept { return answer ? 1 : 0; }

VstIntPtr inverted(bool answer) noexcept { return answer ? 0 : 1; }

// The host's untyped pointer (or value carrying an address), handed to each operation as the
// record or text pointer that operation takes. Nothing is read or checked on the way.
struct AnyPointer {
  void* address;

  template <typename Target>
  operator Target*() const noexcept {  // NOLINT(google-explicit-constructor): the point of it
    return static_cast<Target*>(address);
  }
};

// One unsigned comparison: everything outside 25-76, negative opcodes included, lies above the
// bound once 25 is subtracted.
bool isExtensionOpcode(VstInt32 opcode) noexcept {
  return static_cast<std::uint32_t>(opcode) - std::uint32_t{kFirstExtensionOpcode} <=
         std::uint32_t{kLastExtensionOpcode - kFirstExtensionOpcode};
}

// The modifier of a key record: opt cut toward zero to an integer, low 8 bits. Converting a
// float outside the int32 range is undefined, so those are answered without converting: every
// float32 of magnitude 2^31 or more is a multiple of 256, so its low 8 bits are 0, and NaN and
// the infinities give 0 as well.
std::uint8_t keyModifier(float opt) noexcept {
  if (!(std::fabs(opt) < 2147483648.0F)) return 0;
  return static_cast<std::uint8_t>(static_cast<VstInt32>(opt) & 0xFF);
}

// The key record an editor receives for effEditKeyDown and effEditKeyUp.
VstKeyCode keyCode(VstInt32 index, VstIntPtr value, float opt) noexcept {
  VstKeyCode key{};
  key.character = index;
  key.virt = static_cast<std::uint8_t>(value & 0xFF);
  key.modifier = keyModifier(opt);
  return key;
}

}  // namespace

VstIntPtr EffectCoreExt::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* hostPtr,
                                    float opt) noexcept {
  // The core dispatch is called directly: a class that replaces dispatcher and hands over to
  // this one must not be entered a second time.
  if (!isExtensionOpcode(opcode)) {
    return EffectCore::dispatcher(opcode, index, value, hostPtr, opt);
  }

  const AnyPointer ptr{hostPtr};
  const AnyPointer valueAsPointer{reinterpret_cast<void*>(value)};
  const auto value32 = static_cast<VstInt32>(value);
  // Without an editor no key record is built; with one, the record lives for that one call.
  const auto sendKey = [&](VstInt32 (EffectEditor::*operation)(VstKeyCode&) noexcept) noexcept {
    if (!editor) return VstIntPtr{0};
    VstKeyCode key = keyCode(index, value, opt);
    return VstIntPtr{(editor.get()->*operation)(key)};
  };
  // One row per opcode, in opcode order: the operation with the host's arguments in the
  // operation's own order, and how its result becomes the answer.
  switch (opcode) {
    case effProcessEvents: return processEvents(ptr);
    case effCanBeAutomated: return boolean(canBeAutomated(index));
    case effString2Parameter: return boolean(string2Parameter(index, ptr));
    case effGetNumProgramCategories: return getNumProgramCategories();
    case effGetProgramNameIndexed: return boolean(getProgramNameIndexed(value32, index, ptr));
    case effCopyProgram: return boolean(copyProgram(index));
    case effConnectInput: connectInput(index, value != 0); return 1;
    case effConnectOutput: connectOutput(index, value != 0); return 1;
    case effGetInputProperties: return boolean(getInputProperties(index, ptr));
    case effGetOutputProperties: return boolean(getOutputProperties(index, ptr));
    case effGetPlugCategory: return getPlugCategory();
    case effGetCurrentPosition: return getCurrentPosition();
    case effGetDestinationBuffer: return reinterpret_cast<VstIntPtr>(getDestinationBuffer());
    case effOfflineNotify: return boolean(offlineNotify(ptr, value32, index != 0));
    case effOfflinePrepare: return boolean(offlinePrepare(ptr, value32));
    case effOfflineRun: return boolean(offlineRun(ptr, value32));
    case effProcessVarIo: return boolean(processVarIo(ptr));
    case effSetSpeakerArrangement: return boolean(setSpeakerArrangement(valueAsPointer, ptr));
    case effSetBlockSizeAndSampleRate: setBlockSizeAndSampleRate(value32, opt); return 1;
    case effSetBypass: return boolean(setBypass(value != 0));
    case effGetEffectName: return boolean(getEffectName(ptr));
    case effGetErrorText: return boolean(getErrorText(ptr));
    case effGetVendorString: return boolean(getVendorString(ptr));
    case effGetProductString: return boolean(getProductString(ptr));
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return canDo(ptr);
    case effGetTailSize: return getTailSize();
    case effIdle: return idle();
    case effGetIcon: return reinterpret_cast<VstIntPtr>(getIcon());
    case effSetViewPosition: return boolean(setViewPosition(index, value32));
    case effGetParameterProperties: return boolean(getParameterProperties(index, ptr));
    case effKeysRequired: return inverted(keysRequired());
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown: return sendKey(&EffectEditor::editKeyDown);
    case effEditKeyUp: return sendKey(&EffectEditor::editKeyUp);
    case effSetEditKnobMode: return editor ? editor->setEditKnobMode(value32) : 0;
    case effGetMidiProgramName: return getMidiProgramName(index, ptr);
    case effGetCurrentMidiProgram: return getCurrentMidiProgram(index, ptr);
    case effGetMidiProgramCategory: return getMidiProgramCategory(index, ptr);
    case effHasMidiProgramsChanged: return boolean(hasMidiProgramsChanged(index));
    case effGetMidiKeyName: return boolean(getMidiKeyName(index, ptr));
    case effBeginSetProgram: return boolean(beginSetProgram());
    case effEndSetProgram: return boolean(endSetProgram());
    case effGetSpeakerArrangement: return boolean(getSpeakerArrangement(valueAsPointer, ptr));
    case effShellGetNextPlugin: return shellGetNextPlugin(ptr);
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    case effSetTotalSampleToProcess: return setTotalSampleToProcess(value32);
    case effSetPanLaw: return boolean(setPanLaw(value32, opt));
    case effBeginLoadBank: return beginLoadBank(ptr);
    case effBeginLoadProgram: return beginLoadProgram(ptr);
    default: return 0;  // Unreachable: 25-76 all have their rows.
  }
}

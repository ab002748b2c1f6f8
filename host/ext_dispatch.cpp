#include <cstdint>

#include "host/effect_core_ext.h"

namespace {

VstIntPtr boolean(bool answer) noexcept { return answer ? 1 : 0; }

VstIntPtr inverted(bool answer) noexcept { return answer ? 0 : 1; }

template <typename Record>
Record* as(void* ptr) noexcept {
  return static_cast<Record*>(ptr);
}

// The key record an editor receives for effEditKeyDown and effEditKeyUp.
VstKeyCode keyCode(VstInt32 index, VstIntPtr value, float opt) noexcept {
  VstKeyCode key{};
  key.character = index;
  key.virt = static_cast<std::uint8_t>(value & 0xFF);
  key.modifier = static_cast<std::uint8_t>(static_cast<VstInt32>(opt) & 0xFF);
  return key;
}

}  // namespace

VstIntPtr EffectCoreExt::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt) noexcept {
  // One unsigned comparison sends everything outside 25-76, negative opcodes included, to the
  // core dispatch, called directly rather than virtually.
  if (static_cast<std::uint32_t>(opcode) - std::uint32_t{kFirstExtensionOpcode} >
      std::uint32_t{kLastExtensionOpcode - kFirstExtensionOpcode}) {
    return EffectCore::dispatcher(opcode, index, value, ptr, opt);
  }
  auto* text = static_cast<char*>(ptr);
  const auto value32 = static_cast<VstInt32>(value);
  switch (opcode) {
    case effProcessEvents: return processEvents(as<VstEvents>(ptr));
    case effCanBeAutomated: return boolean(canBeAutomated(index));
    case effString2Parameter: return boolean(string2Parameter(index, text));
    case effGetNumProgramCategories: return getNumProgramCategories();
    case effGetProgramNameIndexed: return boolean(getProgramNameIndexed(value32, index, text));
    case effCopyProgram: return boolean(copyProgram(index));
    case effConnectInput: connectInput(index, value != 0); return 1;
    case effConnectOutput: connectOutput(index, value != 0); return 1;
    case effGetInputProperties:
      return boolean(getInputProperties(index, as<VstPinProperties>(ptr)));
    case effGetOutputProperties:
      return boolean(getOutputProperties(index, as<VstPinProperties>(ptr)));
    case effGetPlugCategory: return getPlugCategory();
    case effGetCurrentPosition: return getCurrentPosition();
    case effGetDestinationBuffer: return reinterpret_cast<VstIntPtr>(getDestinationBuffer());
    case effOfflineNotify: return boolean(offlineNotify(as<VstAudioFile>(ptr), value32, index != 0));
    case effOfflinePrepare: return boolean(offlinePrepare(as<VstOfflineTask>(ptr), value32));
    case effOfflineRun: return boolean(offlineRun(as<VstOfflineTask>(ptr), value32));
    case effProcessVarIo: return boolean(processVarIo(as<VstVariableIo>(ptr)));
    case effSetSpeakerArrangement:
      return boolean(setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                           as<VstSpeakerArrangement>(ptr)));
    case effSetBlockSizeAndSampleRate: setBlockSizeAndSampleRate(value32, opt); return 1;
    case effSetBypass: return boolean(setBypass(value != 0));
    case effGetEffectName: return boolean(getEffectName(text));
    case effGetErrorText: return boolean(getErrorText(text));
    case effGetVendorString: return boolean(getVendorString(text));
    case effGetProductString: return boolean(getProductString(text));
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return canDo(text);
    case effGetTailSize: return getTailSize();
    case effIdle: return idle();
    case effGetIcon: return reinterpret_cast<VstIntPtr>(getIcon());
    case effSetViewPosition: return boolean(setViewPosition(index, value32));
    case effGetParameterProperties:
      return boolean(getParameterProperties(index, as<VstParameterProperties>(ptr)));
    case effKeysRequired: return inverted(keysRequired());
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown: {
      if (!editor) return 0;
      VstKeyCode key = keyCode(index, value, opt);
      return editor->editKeyDown(key);
    }
    case effEditKeyUp: {
      if (!editor) return 0;
      VstKeyCode key = keyCode(index, value, opt);
      return editor->editKeyUp(key);
    }
    case effSetEditKnobMode: return editor ? editor->setEditKnobMode(value32) : 0;
    case effGetMidiProgramName: return getMidiProgramName(index, as<MidiProgramName>(ptr));
    case effGetCurrentMidiProgram: return getCurrentMidiProgram(index, as<MidiProgramName>(ptr));
    case effGetMidiProgramCategory:
      return getMidiProgramCategory(index, as<MidiProgramCategory>(ptr));
    case effHasMidiProgramsChanged: return boolean(hasMidiProgramsChanged(index));
    case effGetMidiKeyName: return boolean(getMidiKeyName(index, as<MidiKeyName>(ptr)));
    case effBeginSetProgram: return boolean(beginSetProgram());
    case effEndSetProgram: return boolean(endSetProgram());
    case effGetSpeakerArrangement:
      return boolean(getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                           as<VstSpeakerArrangement*>(ptr)));
    case effShellGetNextPlugin: return shellGetNextPlugin(text);
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    case effSetTotalSampleToProcess: return setTotalSampleToProcess(value32);
    case effSetPanLaw: return boolean(setPanLaw(value32, opt));
    case effBeginLoadBank: return beginLoadBank(as<VstPatchChunkInfo>(ptr));
    case effBeginLoadProgram: return beginLoadProgram(as<VstPatchChunkInfo>(ptr));
    default: return 0;  // Unreachable: every opcode of 25-76 has its row above.
  }
}

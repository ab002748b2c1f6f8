#include "host/effect_core.h"
#include "host/int_conversion.h"

namespace {

// effGetVu reports the VU level scaled to the 16-bit range.
constexpr double kVuScale = 32767.0;

// The scaled VU value cut toward zero, saturating beyond the int32 range; NaN answers 0.
VstInt32 scaledVu(float vu) noexcept { return truncateToInt32(static_cast<double>(vu) * kVuScale); }

// 'NvEf', the answer to effIdentify.
constexpr VstIntPtr kIdentifyAnswer = 0x4E764566;

}  // namespace

VstIntPtr EffectCore::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) noexcept {
  auto* text = static_cast<char*>(ptr);
  const auto value32 = static_cast<VstInt32>(value);
  // One row per opcode, in opcode order; every opcode outside 0-24, negative ones included,
  // falls to the default.
  switch (opcode) {
    case effOpen: open(); return 0;
    case effClose: close(); return 0;
    case effSetProgram:
      // On 64-bit targets a value beyond the int32 range is no program number at all.
      if (value == value32 && value < numPrograms) setProgram(value32);
      return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName: setProgramName(text); return 0;
    case effGetProgramName: getProgramName(text); return 0;
    case effGetParamLabel: getParamLabel(index, text); return 0;
    case effGetParamDisplay: getParamDisplay(index, text); return 0;
    case effGetParamName: getParamName(index, text); return 0;
    case effGetVu: return scaledVu(getVu());
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(value32); return 0;
    case effMainsChanged: value == 0 ? suspend() : resume(); return 0;
    case effEditGetRect: return editor ? editor->editGetRect(ptr) : 0;
    case effEditOpen: return editor ? editor->editOpen(ptr) : 0;
    case effEditClose:
      if (editor) editor->editClose();
      return 0;
    case effEditDraw:
    case effEditMouse:
    case effEditKey: return 0;
    case effEditIdle:
      if (editor) editor->editIdle();
      return 0;
    case effEditTop:
    case effEditSleep: return 0;
    case effIdentify: return kIdentifyAnswer;
    case effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk: return setChunk(ptr, value32, index != 0);
    default: return 0;
  }
}

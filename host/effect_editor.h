#pragma once

#include "host/key_code.h"
#include "host/vst_types.h"

// Interface of an optional editor that an instance may own. No editor exists in this plug-in,
// so the editor opcodes always take their no-editor path; the interface fixes what they would
// call. Every operation runs on the host's UI thread. The dispatcher that calls them never
// throws, so neither may an editor: the operations are noexcept, and so must be every override.
class EffectEditor {
 public:
  EffectEditor() = default;
  EffectEditor(const EffectEditor&) = delete;
  EffectEditor& operator=(const EffectEditor&) = delete;
  virtual ~EffectEditor() = default;

  virtual VstInt32 editGetRect(void* /*rect*/) noexcept { return 0; }
  virtual VstInt32 editOpen(void* /*window*/) noexcept { return 0; }
  virtual void editClose() noexcept {}
  virtual void editIdle() noexcept {}
  // Window stacking notifications; no opcode reaches them.
  virtual void editTop() noexcept {}
  virtual void editSleep() noexcept {}
  virtual VstInt32 editKeyDown(VstKeyCode& /*key*/) noexcept { return 0; }
  virtual VstInt32 editKeyUp(VstKeyCode& /*key*/) noexcept { return 0; }
  virtual VstInt32 setEditKnobMode(VstInt32 /*mode*/) noexcept { return 0; }
};

#pragma once

#include "host/effect_core.h"
#include "host/effect_core_ext.h"

// The smallest concrete classes over the two base classes: they supply only the abstract
// process, so every other answer is a base default. Tests use them to see the defaults and to
// reach the protected members a host cannot see.

class PlainCore : public EffectCore {
 public:
  using EffectCore::EffectCore;
  void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) noexcept override {}

  VstInt32 memberCurrentProgram() const { return currentProgram; }
  bool hasEditor() const { return editor != nullptr; }
  audioMasterCallback memberCallback() const { return hostCallback; }
};

class PlainExt : public EffectCoreExt {
 public:
  using EffectCoreExt::EffectCoreExt;
  void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) noexcept override {}
};

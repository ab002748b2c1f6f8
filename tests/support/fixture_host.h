#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "bridge/block_follower.h"
#include "host/aeffect.h"

// A small host for tests: a callback that answers scripted values and records every call, and
// helpers that drive an instance only through its effect record, as a real host does.

struct HostCall {
  AEffect* effect;
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  void* ptr;
  float opt;
};

// The plug-in entry a test creates instances through: the linked-in pluginMain by default, or
// the entry of a loaded library.
using PluginEntry = AEffect*(VST_CALL*)(audioMasterCallback);

class FixtureHost {
 public:
  // The host answers 2300 to audioMasterVersion and 0 to everything else unless told otherwise.
  FixtureHost();
  ~FixtureHost();
  FixtureHost(const FixtureHost&) = delete;
  FixtureHost& operator=(const FixtureHost&) = delete;

  void answer(VstInt32 opcode, VstIntPtr result) { answers[opcode] = result; }
  const std::vector<HostCall>& calls() const { return recorded; }
  void forgetCalls() { recorded.clear(); }

  // The callback to hand to a plug-in; it reaches the FixtureHost alive at the time.
  static audioMasterCallback callback();

 private:
  static VstIntPtr VST_CALL receive(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                    VstIntPtr value, void* ptr, float opt);

  std::map<VstInt32, VstIntPtr> answers;
  std::vector<HostCall> recorded;
};

// One instance, driven through its record. Closes the instance on destruction unless the test
// closed it already.
class Plugin {
 public:
  explicit Plugin(AEffect* effect) : effect(effect) {}
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  Plugin(Plugin&& other) noexcept : effect(other.effect) { other.effect = nullptr; }
  ~Plugin();

  // Creates an instance through entry with the FixtureHost's callback.
  static Plugin create(PluginEntry entry = nullptr);
  // Creates an instance of the plug-in that publishes into the block that block follows, which
  // must outlive it.
  static Plugin on(BlockFollower& block);

  AEffect* record() const { return effect; }
  explicit operator bool() const { return effect != nullptr; }

  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0F) const;
  void setParameter(VstInt32 index, float value) const;
  float getParameter(VstInt32 index) const;
  void process(float** inputs, float** outputs, VstInt32 frames) const;
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) const;

  // Texts the host asks for, read from a buffer of kTextBufferBytes.
  std::string programName() const;
  std::string paramName(VstInt32 index) const;
  std::string paramLabel(VstInt32 index) const;
  std::string paramDisplay(VstInt32 index) const;

  // Sends effClose and answers what the dispatcher answered.
  VstIntPtr close();

  static constexpr std::size_t kTextBufferBytes = 256;

 private:
  std::string text(VstInt32 opcode, VstInt32 index) const;

  AEffect* effect;
};

/*
 * Links a test and an instance in both directions. Calls from the instance reach a static
 * callback, which finds the live FixtureHost through one shared pointer; calls from the test go
 * through the function pointers of the effect record. The FixtureHost has to exist before an
 * instance is created if the calls made during creation are to be answered and recorded.
 */
#include "tests/support/fixture_host.h"

#include <array>
#include <new>

#include "bridge/dmx_bridge.h"
#include "bridge/plugin_main.h"
#include "host/opcodes.h"

namespace {

FixtureHost* current = nullptr;

}  // namespace

FixtureHost::FixtureHost() {
  answers[audioMasterVersion] = 2300;
  // The newest host takes the callback over from an older one that is still alive.
  current = this;
}

FixtureHost::~FixtureHost() {
  // An older host that dies after a newer one was made must not cut the newer one off.
  if (current == this) current = nullptr;
}

audioMasterCallback FixtureHost::callback() { return &FixtureHost::receive; }

VstIntPtr VST_CALL FixtureHost::receive(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                        VstIntPtr value, void* ptr, float opt) {
  // An instance that calls after its host is gone gets 0, and nothing is recorded.
  if (current == nullptr) return 0;
  current->recorded.push_back({effect, opcode, index, value, ptr, opt});
  // Looked up with find, since operator[] would add an entry for each unscripted opcode.
  const auto found = current->answers.find(opcode);
  return found != current->answers.end() ? found->second : 0;
}

Plugin::~Plugin() {
  if (effect != nullptr) close();
}

Plugin Plugin::create(PluginEntry entry) {
  if (entry == nullptr) entry = &pluginMain;
  return Plugin(entry(FixtureHost::callback()));
}

Plugin Plugin::on(BlockFollower& block) {
  auto* instance = new (std::nothrow) DmxBridge(FixtureHost::callback(), block);
  // A failed allocation becomes an empty Plugin, which the caller detects with operator bool.
  return Plugin(instance != nullptr ? instance->record() : nullptr);
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                           float opt) const {
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void Plugin::setParameter(VstInt32 index, float value) const {
  effect->setParameter(effect, index, value);
}

float Plugin::getParameter(VstInt32 index) const { return effect->getParameter(effect, index); }

void Plugin::process(float** inputs, float** outputs, VstInt32 frames) const {
  effect->process(effect, inputs, outputs, frames);
}

void Plugin::processReplacing(float** inputs, float** outputs, VstInt32 frames) const {
  effect->processReplacing(effect, inputs, outputs, frames);
}

std::string Plugin::text(VstInt32 opcode, VstInt32 index) const {
  // Zeroed first, so a request the instance leaves unanswered reads as an empty text.
  std::array<char, kTextBufferBytes> buffer{};
  dispatch(opcode, index, 0, buffer.data());
  return std::string(buffer.data());
}

std::string Plugin::programName() const { return text(effGetProgramName, 0); }

std::string Plugin::paramName(VstInt32 index) const { return text(effGetParamName, index); }

std::string Plugin::paramLabel(VstInt32 index) const { return text(effGetParamLabel, index); }

std::string Plugin::paramDisplay(VstInt32 index) const { return text(effGetParamDisplay, index); }

VstIntPtr Plugin::close() {
  const VstIntPtr answer = dispatch(effClose);
  // Keeps the destructor from closing a second time. The Plugin is empty from here on, and the
  // methods that go through the record must not be called.
  effect = nullptr;
  return answer;
}

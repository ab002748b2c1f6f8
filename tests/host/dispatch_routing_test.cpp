// How the two dispatches route the host's arguments: a probe class replaces every operation that
// an opcode reaches and records each call with its arguments, so a test sees which operation a
// request reached (virtually), with which arguments in which order, and how the operation's
// result became the answer. A fake editor does the same for the editor opcodes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/effect_core_ext.h"
#include "host/effect_editor.h"
#include "host/opcodes.h"

namespace {

// Addresses the probe only passes on and never dereferences. A recorded call shows them by name.
const std::uintptr_t kPtrAddress = 0x2000;
// Differs from kPtrAddress so that a host value used as a pointer shows as "value" and the ptr
// argument as "ptr". The speaker arrangement rows pass it, and swapping the two would change the
// recorded text.
const std::uintptr_t kValueAddress = 0x1000;
// Goes the other way, from operation to answer. describe has no name for it, so if it ever arrived
// as an argument it would be recorded as "@12288".
const std::uintptr_t kReturnedAddress = 0x3000;

// What the probe's operations answer: a negative integer (so a sign lost on the way shows),
// true, and an address.
constexpr VstInt32 kRaw = -4242;

// Picks the text form from the static type of the argument, so the log shows what the operation's
// parameter was declared as. The expected strings in the route tables depend on these exact forms.
template <typename Argument>
std::string describe(Argument argument) {
  // bool has to be caught before the last branch, where std::to_string would promote it to int and
  // record "1" instead of "true".
  if constexpr (std::is_same_v<Argument, bool>) {
    return argument ? "true" : "false";
  } else if constexpr (std::is_pointer_v<Argument>) {
    // Only the address is compared. A char* takes this branch too and is never read as text, which
    // matters because 0x2000 is no real buffer.
    const auto address = reinterpret_cast<std::uintptr_t>(argument);
    if (address == 0) return "null";
    if (address == kPtrAddress) return "ptr";
    if (address == kValueAddress) return "value";
    // An address with no name is written in decimal, so a wrong pointer still gives a readable
    // mismatch.
    return "@" + std::to_string(address);
  } else if constexpr (std::is_floating_point_v<Argument>) {
    // A stream prints 2.5F as "2.5", the form the tables use; std::to_string would give
    // "2.500000".
    std::ostringstream text;
    text << argument;
    return text.str();
  } else {
    // Integers of any width end up here in decimal with their sign, so a value of -5 is recorded
    // as "-5".
    return std::to_string(argument);
  }
}

// The calls made, as "operation(argument, ...)" joined by "; ".
class CallLog {
 public:
  // Builds one entry from the operation's name and its arguments, taken by value with their types
  // deduced. For example, add("setPanLaw", 3, 2.5F) appends "setPanLaw(3, 2.5)", and a call
  // without arguments still gets its empty parentheses.
  template <typename... Arguments>
  void add(const char* operation, Arguments... arguments) noexcept {
    std::string call = operation;
    call += '(';
    // Empty for the first argument and ", " for the later ones. The comma fold below runs strictly
    // left to right, which keeps the arguments in order. With no arguments the fold expands to
    // nothing and the variable is never read, hence the attribute.
    [[maybe_unused]] const char* separator = "";
    ((call += separator, call += describe(arguments), separator = ", "), ...);
    call += ')';
    // The joint goes in only between calls, so a single call compares equal to its plain text, and
    // an unexpected second call makes the text longer and fails the comparison.
    if (!calls.empty()) calls += "; ";
    calls += call;
  }

  // Refers to the log's own string, so it is valid only while the log lives. It is empty when
  // nothing was recorded, which is what rows with empty calls expect.
  [[nodiscard]] const std::string& text() const { return calls; }

 private:
  std::string calls;
};

// A template so that one address can serve as float* for getDestinationBuffer and as void* for
// getIcon.
template <typename Target>
Target* returnedAddress() {
  return reinterpret_cast<Target*>(kReturnedAddress);
}

// An editor that records what reaches it.
class FakeEditor final : public EffectEditor {
 public:
  // Keeps a reference to the caller's log, the same one the probe writes to, so calls of the
  // editor and of the effect appear in one sequence. The log must outlive the editor.
  explicit FakeEditor(CallLog& log) : log(log) {}

  // The pointer is recorded but not written through, since the tests pass an address with no
  // memory behind it.
  VstInt32 editGetRect(void* rect) noexcept override { return said(kRaw, "editGetRect", rect); }
  VstInt32 editOpen(void* window) noexcept override { return said(kRaw, "editOpen", window); }
  void editClose() noexcept override { log.add("editClose"); }
  void editIdle() noexcept override { log.add("editIdle"); }
  // No editor row expects this call or editSleep. Both still record, so that a dispatch which
  // began to forward those opcodes would fail its row instead of passing unnoticed.
  void editTop() noexcept override { log.add("editTop"); }
  void editSleep() noexcept override { log.add("editSleep"); }
  // Takes a reference to a key record that the dispatch fills from the host's arguments. Its
  // address means nothing to a test, so keySaid records the fields instead.
  VstInt32 editKeyDown(VstKeyCode& key) noexcept override { return keySaid("editKeyDown", key); }
  VstInt32 editKeyUp(VstKeyCode& key) noexcept override { return keySaid("editKeyUp", key); }
  VstInt32 setEditKnobMode(VstInt32 mode) noexcept override {
    return said(kRaw, "setEditKnobMode", mode);
  }

 private:
  // Records the call, then hands back the given result unchanged, so an override is one
  // expression. The return type follows the first argument, so that argument must already have the
  // type the operation returns.
  template <typename Result, typename... Arguments>
  Result said(Result result, const char* operation, Arguments... arguments) noexcept {
    log.add(operation, arguments...);
    return result;
  }

  // The fields are recorded in the order character, virt, modifier. The braces allow only a
  // widening to int, so the numbers show as stored: an opt of -2.9 is cut to -2, whose low 8 bits
  // are 254, and 254 is what the log holds.
  VstInt32 keySaid(const char* operation, const VstKeyCode& key) noexcept {
    return said(kRaw, operation, key.character, int{key.virt}, int{key.modifier});
  }

  CallLog& log;
};

// Replaces every operation that an opcode reaches. numPrograms is 1, as for the plug-in.
class ProbeEffect final : public EffectCoreExt {
 public:
  // The single program is the bound that the effSetProgram rows test: 0 and -5 reach setProgram,
  // while 1 and 3 are dropped before it. The log is held by reference and must outlive the probe.
  explicit ProbeEffect(CallLog& log) : EffectCoreExt(nullptr, 1, 4), log(log) {}

  // The test-only way to give an instance an editor.
  void installEditor() { editor = std::make_unique<FakeEditor>(log); }

  // Public so that a test can choose the level before asking. The default gives 0.25 x 32767 =
  // 8191.75, cut to the 8191 that the effGetVu row expects.
  float vu = 0.25F;

  // Entered a second time only if the extension dispatch handed an opcode on virtually instead
  // of calling the core dispatch directly.
  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                       float opt) noexcept override {
    // Still set from the outer call, so reaching this point means the request came back through
    // the virtual function. The extra entry in the log then makes the row's text differ.
    if (dispatching) {
      log.add("dispatcher re-entered");
      return EffectCore::dispatcher(opcode, index, value, ptr, opt);  // NOLINT: ends the loop
    }
    // Marks the time during which the extension dispatch runs. The flag is cleared again
    // afterwards so that one probe can answer several requests. Clearing it writes to the
    // instance, so an effClose may delete the instance only after this override has returned.
    dispatching = true;
    const VstIntPtr answer = EffectCoreExt::dispatcher(opcode, index, value, ptr, opt);
    dispatching = false;
    return answer;
  }

  // Does nothing, because the tests here send only dispatcher requests and never audio.
  void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*frames*/) noexcept override {}

  // EffectCore's operations.
  void open() noexcept override { log.add("open"); }
  // Records only. The answer 1 and the deletion that belong to effClose come from the entry around
  // this call, not from the operation.
  void close() noexcept override { log.add("close"); }
  VstInt32 getProgram() noexcept override { return said(kRaw, "getProgram"); }
  // Stores nothing, so getProgram keeps answering kRaw whatever was sent. What counts here is
  // whether the call arrives and with which number.
  void setProgram(VstInt32 program) noexcept override { log.add("setProgram", program); }
  // Like the other text operations of the probe, it must not touch the characters: the pointer is
  // 0x2000, and reading or writing there would crash the test.
  void setProgramName(char* name) noexcept override { log.add("setProgramName", name); }
  void getProgramName(char* name) noexcept override { log.add("getProgramName", name); }
  void getParamLabel(VstInt32 index, char* label) noexcept override {
    log.add("getParamLabel", index, label);
  }
  void getParamDisplay(VstInt32 index, char* text) noexcept override {
    log.add("getParamDisplay", index, text);
  }
  void getParamName(VstInt32 index, char* text) noexcept override {
    log.add("getParamName", index, text);
  }
  // Returns the level as a float; the scaling and the cut to an integer are left to the dispatch
  // under test.
  float getVu() noexcept override { return said(vu, "getVu"); }
  // isPreset comes from the host's index: 0 gives false, and other numbers, -1 included, give
  // true. The rows with index 0, 5 and -1 pin this down.
  VstInt32 getChunk(void** data, bool isPreset) noexcept override {
    return said(kRaw, "getChunk", data, isPreset);
  }
  // The byte count is the host's value, so the default request is recorded as setChunk(ptr, 3,
  // true).
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) noexcept override {
    return said(kRaw, "setChunk", data, byteSize, isPreset);
  }
  void setSampleRate(float rate) noexcept override { log.add("setSampleRate", rate); }
  void setBlockSize(VstInt32 size) noexcept override { log.add("setBlockSize", size); }
  // effMainsChanged chooses between this and resume: value 0 suspends, while 1 and also -1 resume.
  void suspend() noexcept override { log.add("suspend"); }
  void resume() noexcept override { log.add("resume"); }

  // EffectCoreExt's operations.
  VstInt32 processEvents(VstEvents* events) noexcept override {
    return said(kRaw, "processEvents", events);
  }
  // Answers true, which the dispatch has to turn into 1.
  bool canBeAutomated(VstInt32 index) noexcept override {
    return said(true, "canBeAutomated", index);
  }
  bool string2Parameter(VstInt32 index, char* text) noexcept override {
    return said(true, "string2Parameter", index, text);
  }
  VstInt32 getNumProgramCategories() noexcept override {
    return said(kRaw, "getNumProgramCategories");
  }
  // The order is easy to get wrong: the category is the host's value and the index is the host's
  // index, so the default request reads (3, 7, ptr).
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) noexcept override {
    return said(true, "getProgramNameIndexed", category, index, text);
  }
  // The destination is the host's index, not its value, hence copyProgram(7).
  bool copyProgram(VstInt32 destination) noexcept override {
    return said(true, "copyProgram", destination);
  }
  // Returns nothing, so the 1 that the effConnectInput rows expect, for both states, comes from
  // the dispatch itself. The same holds for connectOutput.
  void connectInput(VstInt32 index, bool state) noexcept override {
    log.add("connectInput", index, state);
  }
  void connectOutput(VstInt32 index, bool state) noexcept override {
    log.add("connectOutput", index, state);
  }
  bool getInputProperties(VstInt32 index, VstPinProperties* properties) noexcept override {
    return said(true, "getInputProperties", index, properties);
  }
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) noexcept override {
    return said(true, "getOutputProperties", index, properties);
  }
  VstInt32 getPlugCategory() noexcept override { return said(kRaw, "getPlugCategory"); }
  VstInt32 getCurrentPosition() noexcept override { return said(kRaw, "getCurrentPosition"); }
  // The address must come back as the answer 0x3000, which shows that a returned pointer is passed
  // on as a number and not reduced to true or false.
  float* getDestinationBuffer() noexcept override {
    return said(returnedAddress<float>(), "getDestinationBuffer");
  }
  // start is taken from the index and the number of files from the value: index 7 gives true and
  // index 0 gives false, with 3 files both times.
  bool offlineNotify(VstAudioFile* files, VstInt32 numAudioFiles, bool start) noexcept override {
    return said(true, "offlineNotify", files, numAudioFiles, start);
  }
  bool offlinePrepare(VstOfflineTask* task, VstInt32 count) noexcept override {
    return said(true, "offlinePrepare", task, count);
  }
  bool offlineRun(VstOfflineTask* task, VstInt32 count) noexcept override {
    return said(true, "offlineRun", task, count);
  }
  bool processVarIo(VstVariableIo* io) noexcept override { return said(true, "processVarIo", io); }
  // The input arrives as a number in the host's value and the output in ptr. The row sends
  // kValueAddress as value, so the right order reads (value, ptr).
  bool setSpeakerArrangement(VstSpeakerArrangement* input,
                             VstSpeakerArrangement* output) noexcept override {
    return said(true, "setSpeakerArrangement", input, output);
  }
  // Only records the two holders. Writing null through them, as the default operation does for a
  // real host, would fault on these made-up addresses.
  bool getSpeakerArrangement(VstSpeakerArrangement** inputHolder,
                             VstSpeakerArrangement** outputHolder) noexcept override {
    return said(true, "getSpeakerArrangement", inputHolder, outputHolder);
  }
  // The default runs too, so a call of setBlockSize or setSampleRate from it would be recorded.
  void setBlockSizeAndSampleRate(VstInt32 newBlockSize, float newSampleRate) noexcept override {
    // Recorded before the default runs, so the order in the log is the order of the calls. If the
    // default called setBlockSize, the text would become "setBlockSizeAndSampleRate(3, 2.5);
    // setBlockSize(3)" and the row would fail.
    log.add("setBlockSizeAndSampleRate", newBlockSize, newSampleRate);
    EffectCoreExt::setBlockSizeAndSampleRate(newBlockSize, newSampleRate);
  }
  bool setBypass(bool on) noexcept override { return said(true, "setBypass", on); }
  bool getEffectName(char* text) noexcept override { return said(true, "getEffectName", text); }
  bool getErrorText(char* text) noexcept override { return said(true, "getErrorText", text); }
  bool getVendorString(char* text) noexcept override { return said(true, "getVendorString", text); }
  bool getProductString(char* text) noexcept override {
    return said(true, "getProductString", text);
  }
  VstInt32 getVendorVersion() noexcept override { return said(kRaw, "getVendorVersion"); }
  // The host's four arguments pass through in their own order and unconverted, so this one row
  // shows index, value, ptr and opt together.
  VstIntPtr vendorSpecific(VstInt32 first, VstIntPtr second, void* data,
                           float number) noexcept override {
    // kRaw is a VstInt32. Widening it here makes said deduce the VstIntPtr that this operation
    // returns.
    return said(VstIntPtr{kRaw}, "vendorSpecific", first, second, data, number);
  }
  VstInt32 canDo(char* text) noexcept override { return said(kRaw, "canDo", text); }
  void* getIcon() noexcept override { return said(returnedAddress<void>(), "getIcon"); }
  bool setViewPosition(VstInt32 x, VstInt32 y) noexcept override {
    return said(true, "setViewPosition", x, y);
  }
  VstInt32 getTailSize() noexcept override { return said(kRaw, "getTailSize"); }
  VstInt32 idle() noexcept override { return said(kRaw, "idle"); }
  bool getParameterProperties(VstInt32 index,
                              VstParameterProperties* properties) noexcept override {
    return said(true, "getParameterProperties", index, properties);
  }
  // The one operation whose bool is turned round on the way out: true here must give the answer 0.
  // A dispatch that passed the result straight on would answer 1 and fail the row.
  bool keysRequired() noexcept override { return said(true, "keysRequired"); }
  VstInt32 getVstVersion() noexcept override { return said(kRaw, "getVstVersion"); }
  VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name) noexcept override {
    return said(kRaw, "getMidiProgramName", channel, name);
  }
  VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* name) noexcept override {
    return said(kRaw, "getCurrentMidiProgram", channel, name);
  }
  VstInt32 getMidiProgramCategory(VstInt32 channel,
                                  MidiProgramCategory* category) noexcept override {
    return said(kRaw, "getMidiProgramCategory", channel, category);
  }
  bool hasMidiProgramsChanged(VstInt32 channel) noexcept override {
    return said(true, "hasMidiProgramsChanged", channel);
  }
  bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName) noexcept override {
    return said(true, "getMidiKeyName", channel, keyName);
  }
  bool beginSetProgram() noexcept override { return said(true, "beginSetProgram"); }
  bool endSetProgram() noexcept override { return said(true, "endSetProgram"); }
  VstInt32 setTotalSampleToProcess(VstInt32 count) noexcept override {
    return said(kRaw, "setTotalSampleToProcess", count);
  }
  VstInt32 shellGetNextPlugin(char* name) noexcept override {
    return said(kRaw, "shellGetNextPlugin", name);
  }
  VstInt32 startProcess() noexcept override { return said(kRaw, "startProcess"); }
  VstInt32 stopProcess() noexcept override { return said(kRaw, "stopProcess"); }
  // Both arguments skip the index: type is the host's value and gain is opt, giving setPanLaw(3,
  // 2.5).
  bool setPanLaw(VstInt32 type, float gain) noexcept override {
    return said(true, "setPanLaw", type, gain);
  }
  VstInt32 beginLoadBank(VstPatchChunkInfo* info) noexcept override {
    return said(kRaw, "beginLoadBank", info);
  }
  VstInt32 beginLoadProgram(VstPatchChunkInfo* info) noexcept override {
    return said(kRaw, "beginLoadProgram", info);
  }

 private:
  // Works as in FakeEditor. The result is fixed before the call is recorded, and writing to the
  // log cannot change it.
  template <typename Result, typename... Arguments>
  Result said(Result result, const char* operation, Arguments... arguments) noexcept {
    log.add(operation, arguments...);
    return result;
  }

  CallLog& log;
  // True only while the extension dispatch runs inside dispatcher; that is how a second entry is
  // told from a first one.
  bool dispatching = false;
};

// One request and what it must lead to. The default arguments differ from each other, so an
// argument passed in the wrong place shows in the recorded call.
struct Route {
  // Each row of both tables sets this, calls and answer, and overrides the defaults in between
  // only where the case needs it.
  VstInt32 opcode;
  // Nonzero like value, so a flag derived from either reads true by default. Rows that need false
  // set the 0 explicitly.
  VstInt32 index = 7;
  VstIntPtr value = 3;
  // Held as an integer and turned into a pointer only in send.
  std::uintptr_t ptr = kPtrAddress;
  float opt = 2.5F;
  // Compared with the whole log, so it names the calls made and also rules out others. An empty
  // text means that no operation may be reached.
  const char* calls;
  // As wide as the dispatcher's result, so kRaw is expected as -4242 in full width and a result
  // widened without its sign would not match.
  VstIntPtr answer;
};

// GoogleTest finds this overload by the argument's type and uses it in failure messages, which
// would otherwise show the raw bytes of the struct.
void PrintTo(const Route& route, std::ostream* out) {
  *out << "opcode " << route.opcode << " index " << route.index << " value " << route.value
       << " opt " << route.opt << " -> \"" << route.calls << "\" answering " << route.answer;
}

// Expected together with an empty log: the dispatch answers effIdentify on its own, without asking
// an operation.
const VstIntPtr kIdentify = 0x4E764566;  // 'NvEf'
const auto kAddressAnswer = static_cast<VstIntPtr>(kReturnedAddress);
// For requests where the host's value carries a pointer; describe then shows it as "value".
const auto kValueAsPointer = static_cast<VstIntPtr>(kValueAddress);

// Without an editor. Probe operations answer kRaw, true or kReturnedAddress; getVu 0.25.
const Route kRoutes[] = {
    {.opcode = effOpen, .calls = "open()", .answer = 0},
    {.opcode = effClose, .calls = "close()", .answer = 1},  // answered by the entry
    {.opcode = effSetProgram, .value = 0, .calls = "setProgram(0)", .answer = 0},
    {.opcode = effSetProgram, .value = -5, .calls = "setProgram(-5)", .answer = 0},
    {.opcode = effSetProgram, .value = 1, .calls = "", .answer = 0},
    {.opcode = effSetProgram, .value = 3, .calls = "", .answer = 0},
    {.opcode = effGetProgram, .calls = "getProgram()", .answer = kRaw},
    {.opcode = effSetProgramName, .calls = "setProgramName(ptr)", .answer = 0},
    {.opcode = effGetProgramName, .calls = "getProgramName(ptr)", .answer = 0},
    {.opcode = effGetParamLabel, .calls = "getParamLabel(7, ptr)", .answer = 0},
    {.opcode = effGetParamDisplay, .calls = "getParamDisplay(7, ptr)", .answer = 0},
    {.opcode = effGetParamName, .calls = "getParamName(7, ptr)", .answer = 0},
    {.opcode = effGetVu, .calls = "getVu()", .answer = 8191},
    {.opcode = effSetSampleRate, .calls = "setSampleRate(2.5)", .answer = 0},
    {.opcode = effSetBlockSize, .calls = "setBlockSize(3)", .answer = 0},
    {.opcode = effMainsChanged, .value = 0, .calls = "suspend()", .answer = 0},
    {.opcode = effMainsChanged, .value = 1, .calls = "resume()", .answer = 0},
    {.opcode = effMainsChanged, .value = -1, .calls = "resume()", .answer = 0},
    {.opcode = effEditGetRect, .calls = "", .answer = 0},
    {.opcode = effEditOpen, .calls = "", .answer = 0},
    {.opcode = effEditClose, .calls = "", .answer = 0},
    {.opcode = effEditIdle, .calls = "", .answer = 0},
    {.opcode = effIdentify, .calls = "", .answer = kIdentify},
    {.opcode = effGetChunk, .index = 0, .calls = "getChunk(ptr, false)", .answer = kRaw},
    {.opcode = effGetChunk, .index = 5, .calls = "getChunk(ptr, true)", .answer = kRaw},
    {.opcode = effGetChunk, .index = -1, .calls = "getChunk(ptr, true)", .answer = kRaw},
    {.opcode = effSetChunk, .index = 0, .calls = "setChunk(ptr, 3, false)", .answer = kRaw},
    {.opcode = effSetChunk, .calls = "setChunk(ptr, 3, true)", .answer = kRaw},
    {.opcode = effProcessEvents, .calls = "processEvents(ptr)", .answer = kRaw},
    {.opcode = effCanBeAutomated, .calls = "canBeAutomated(7)", .answer = 1},
    {.opcode = effString2Parameter, .calls = "string2Parameter(7, ptr)", .answer = 1},
    {.opcode = effGetNumProgramCategories, .calls = "getNumProgramCategories()", .answer = kRaw},
    {.opcode = effGetProgramNameIndexed, .calls = "getProgramNameIndexed(3, 7, ptr)", .answer = 1},
    {.opcode = effCopyProgram, .calls = "copyProgram(7)", .answer = 1},
    {.opcode = effConnectInput, .calls = "connectInput(7, true)", .answer = 1},
    {.opcode = effConnectInput, .value = 0, .calls = "connectInput(7, false)", .answer = 1},
    {.opcode = effConnectOutput, .calls = "connectOutput(7, true)", .answer = 1},
    {.opcode = effConnectOutput, .value = 0, .calls = "connectOutput(7, false)", .answer = 1},
    {.opcode = effGetInputProperties, .calls = "getInputProperties(7, ptr)", .answer = 1},
    {.opcode = effGetOutputProperties, .calls = "getOutputProperties(7, ptr)", .answer = 1},
    {.opcode = effGetPlugCategory, .calls = "getPlugCategory()", .answer = kRaw},
    {.opcode = effGetCurrentPosition, .calls = "getCurrentPosition()", .answer = kRaw},
    {.opcode = effGetDestinationBuffer,
     .calls = "getDestinationBuffer()",
     .answer = kAddressAnswer},
    {.opcode = effOfflineNotify, .calls = "offlineNotify(ptr, 3, true)", .answer = 1},
    {.opcode = effOfflineNotify, .index = 0, .calls = "offlineNotify(ptr, 3, false)", .answer = 1},
    {.opcode = effOfflinePrepare, .calls = "offlinePrepare(ptr, 3)", .answer = 1},
    {.opcode = effOfflineRun, .calls = "offlineRun(ptr, 3)", .answer = 1},
    {.opcode = effProcessVarIo, .calls = "processVarIo(ptr)", .answer = 1},
    {.opcode = effSetSpeakerArrangement,
     .value = kValueAsPointer,
     .calls = "setSpeakerArrangement(value, ptr)",
     .answer = 1},
    {.opcode = effSetBlockSizeAndSampleRate,
     .calls = "setBlockSizeAndSampleRate(3, 2.5)",
     .answer = 1},
    {.opcode = effSetBypass, .calls = "setBypass(true)", .answer = 1},
    {.opcode = effSetBypass, .value = 0, .calls = "setBypass(false)", .answer = 1},
    {.opcode = effGetEffectName, .calls = "getEffectName(ptr)", .answer = 1},
    {.opcode = effGetErrorText, .calls = "getErrorText(ptr)", .answer = 1},
    {.opcode = effGetVendorString, .calls = "getVendorString(ptr)", .answer = 1},
    {.opcode = effGetProductString, .calls = "getProductString(ptr)", .answer = 1},
    {.opcode = effGetVendorVersion, .calls = "getVendorVersion()", .answer = kRaw},
    {.opcode = effVendorSpecific, .calls = "vendorSpecific(7, 3, ptr, 2.5)", .answer = kRaw},
    {.opcode = effCanDo, .calls = "canDo(ptr)", .answer = kRaw},
    {.opcode = effGetTailSize, .calls = "getTailSize()", .answer = kRaw},
    {.opcode = effIdle, .calls = "idle()", .answer = kRaw},
    {.opcode = effGetIcon, .calls = "getIcon()", .answer = kAddressAnswer},
    {.opcode = effSetViewPosition, .calls = "setViewPosition(7, 3)", .answer = 1},
    {.opcode = effGetParameterProperties, .calls = "getParameterProperties(7, ptr)", .answer = 1},
    {.opcode = effKeysRequired, .calls = "keysRequired()", .answer = 0},
    {.opcode = effGetVstVersion, .calls = "getVstVersion()", .answer = kRaw},
    {.opcode = effEditKeyDown, .calls = "", .answer = 0},
    {.opcode = effEditKeyUp, .calls = "", .answer = 0},
    {.opcode = effSetEditKnobMode, .calls = "", .answer = 0},
    {.opcode = effGetMidiProgramName, .calls = "getMidiProgramName(7, ptr)", .answer = kRaw},
    {.opcode = effGetCurrentMidiProgram, .calls = "getCurrentMidiProgram(7, ptr)", .answer = kRaw},
    {.opcode = effGetMidiProgramCategory,
     .calls = "getMidiProgramCategory(7, ptr)",
     .answer = kRaw},
    {.opcode = effHasMidiProgramsChanged, .calls = "hasMidiProgramsChanged(7)", .answer = 1},
    {.opcode = effGetMidiKeyName, .calls = "getMidiKeyName(7, ptr)", .answer = 1},
    {.opcode = effBeginSetProgram, .calls = "beginSetProgram()", .answer = 1},
    {.opcode = effEndSetProgram, .calls = "endSetProgram()", .answer = 1},
    {.opcode = effGetSpeakerArrangement,
     .value = kValueAsPointer,
     .calls = "getSpeakerArrangement(value, ptr)",
     .answer = 1},
    {.opcode = effShellGetNextPlugin, .calls = "shellGetNextPlugin(ptr)", .answer = kRaw},
    {.opcode = effStartProcess, .calls = "startProcess()", .answer = kRaw},
    {.opcode = effStopProcess, .calls = "stopProcess()", .answer = kRaw},
    {.opcode = effSetTotalSampleToProcess, .calls = "setTotalSampleToProcess(3)", .answer = kRaw},
    {.opcode = effSetPanLaw, .calls = "setPanLaw(3, 2.5)", .answer = 1},
    {.opcode = effBeginLoadBank, .calls = "beginLoadBank(ptr)", .answer = kRaw},
    {.opcode = effBeginLoadProgram, .calls = "beginLoadProgram(ptr)", .answer = kRaw},
    // Handed from the extension dispatch to the core dispatch, which knows none of them.
    {.opcode = -1, .calls = "", .answer = 0},
    {.opcode = 77, .calls = "", .answer = 0},
    {.opcode = 1000, .calls = "", .answer = 0},
    {.opcode = INT32_MIN, .calls = "", .answer = 0},
    {.opcode = INT32_MAX, .calls = "", .answer = 0},
};

// With the fake editor installed: the editor rows reach it, the other editor opcodes do not.
const Route kEditorRoutes[] = {
    {.opcode = effEditGetRect, .calls = "editGetRect(ptr)", .answer = kRaw},
    {.opcode = effEditOpen, .calls = "editOpen(ptr)", .answer = kRaw},
    {.opcode = effEditClose, .calls = "editClose()", .answer = 0},
    {.opcode = effEditDraw, .calls = "", .answer = 0},
    {.opcode = effEditMouse, .calls = "", .answer = 0},
    {.opcode = effEditKey, .calls = "", .answer = 0},
    {.opcode = effEditIdle, .calls = "editIdle()", .answer = 0},
    {.opcode = effEditTop, .calls = "", .answer = 0},
    {.opcode = effEditSleep, .calls = "", .answer = 0},
    {.opcode = effSetEditKnobMode, .calls = "setEditKnobMode(3)", .answer = kRaw},
    // Key record: character from index, virt the low 8 bits of value, modifier opt cut toward
    // zero, low 8 bits.
    {.opcode = effEditKeyDown,
     .index = 65,
     .opt = 2.9F,
     .calls = "editKeyDown(65, 3, 2)",
     .answer = kRaw},
    {.opcode = effEditKeyUp,
     .index = 65,
     .opt = 2.9F,
     .calls = "editKeyUp(65, 3, 2)",
     .answer = kRaw},
    {.opcode = effEditKeyDown,
     .value = 0x1FF,
     .opt = -2.9F,
     .calls = "editKeyDown(7, 255, 254)",
     .answer = kRaw},
    {.opcode = effEditKeyDown,
     .value = -1,
     .opt = 258.5F,
     .calls = "editKeyDown(7, 255, 2)",
     .answer = kRaw},
    // The largest float below 2^31 still converts; beyond the int32 range, and for NaN and the
    // infinities, the low 8 bits are 0.
    {.opcode = effEditKeyDown,
     .opt = 2147483520.0F,
     .calls = "editKeyDown(7, 3, 128)",
     .answer = kRaw},
    {.opcode = effEditKeyDown, .opt = 3.0e9F, .calls = "editKeyDown(7, 3, 0)", .answer = kRaw},
    {.opcode = effEditKeyDown, .opt = -3.0e9F, .calls = "editKeyDown(7, 3, 0)", .answer = kRaw},
    {.opcode = effEditKeyDown,
     .opt = std::numeric_limits<float>::infinity(),
     .calls = "editKeyDown(7, 3, 0)",
     .answer = kRaw},
    {.opcode = effEditKeyUp,
     .opt = std::numeric_limits<float>::quiet_NaN(),
     .calls = "editKeyUp(7, 3, 0)",
     .answer = kRaw},
};

// Shared base of the two fixtures below. Each needs a class of its own, because GoogleTest
// instantiates a suite by its fixture's name and the two suites run different tables.
class Routing : public testing::TestWithParam<Route> {};

// Sends one request through the probe's record, as a host does.
VstIntPtr send(ProbeEffect* probe, const Route& route) {
  // Goes through the function pointer in the record and not through probe->dispatcher, so the
  // entry that answers and deletes on effClose is part of what is tested.
  AEffect* effect = probe->record();
  return effect->dispatcher(effect, route.opcode, route.index, route.value,
                            reinterpret_cast<void*>(route.ptr), route.opt);
}

// Runs one row on a new probe and checks the answer and the log, so no row can depend on what an
// earlier one left behind.
void expectRoute(const Route& route, bool withEditor) {
  // Declared before the probe so that it is destroyed after it, and it also survives the deletion
  // on effClose. The probe and the editor both refer to it.
  CallLog log;
  // On the heap because effClose ends in a delete. For that opcode the pointer is released before
  // sending, as the unique_ptr would otherwise delete the instance a second time.
  auto probe = std::make_unique<ProbeEffect>(log);
  if (withEditor) probe->installEditor();
  // effClose deletes the instance through its record.
  ProbeEffect* instance = route.opcode == effClose ? probe.release() : probe.get();

  // After effClose the instance is gone once this returns, so nothing below may use it; the
  // remaining check reads only the log.
  EXPECT_EQ(send(instance, route), route.answer);
  EXPECT_EQ(log.text(), route.calls);
}

class NoEditorRouting : public Routing {};
class EditorRouting : public Routing {};

TEST_P(NoEditorRouting, ReachesTheOperationWithTheHostsArguments) {
  expectRoute(GetParam(), false);
}

TEST_P(EditorRouting, ReachesTheEditorWithTheHostsArguments) { expectRoute(GetParam(), true); }

// Test names must be unique and may hold only letters, digits and underscores, so a minus sign is
// spelled out. The row number separates rows with the same opcode, such as the four of
// effSetProgram.
std::string routeName(const testing::TestParamInfo<Route>& info) {
  const VstInt32 opcode = info.param.opcode;
  std::string name = "opcode";
  // Widened to 64 bits before the sign is changed, because negating INT32_MIN as a 32-bit number
  // would overflow. That row is named with Minus2147483648.
  name += opcode < 0 ? "Minus" + std::to_string(-static_cast<std::int64_t>(opcode))
                     : std::to_string(opcode);
  return name + "_row" + std::to_string(info.index);
}

// The editor opcodes in this table expect an empty log and the answer 0, which covers the dispatch
// with no editor to call.
INSTANTIATE_TEST_SUITE_P(Dispatch, NoEditorRouting, testing::ValuesIn(kRoutes), routeName);
INSTANTIATE_TEST_SUITE_P(Dispatch, EditorRouting, testing::ValuesIn(kEditorRoutes), routeName);

// effGetVu: getVu times 32767, cut toward zero; beyond the int32 range the answer saturates to
// the nearer bound, and NaN answers 0.
struct VuCase {
  // The level the probe returns from getVu.
  float vu;
  VstIntPtr answer;
};

void PrintTo(const VuCase& level, std::ostream* out) {
  *out << "getVu " << level.vu << " answering " << level.answer;
}

// Kept apart from the routing suites because only the conversion of the number is in question; the
// recorded calls are not checked.
class VuAnswer : public testing::TestWithParam<VuCase> {};

TEST_P(VuAnswer, IsTheScaledLevelCutTowardZero) {
  CallLog log;
  ProbeEffect probe(log);
  // Must be set before the request, since getVu reads the field at the moment it is called.
  probe.vu = GetParam().vu;

  // Calls the probe's override directly. The record is not needed here, and the probe can live on
  // the stack because effGetVu does not delete it.
  EXPECT_EQ(probe.dispatcher(effGetVu, 0, 0, nullptr, 0.0F), GetParam().answer);
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Half a level gives 16383.5, and the pair 16383 and -16383 rules out rounding down for negatives.
// The row for 65538 also needs a product more precise than float, which would round 2147483646 up
// to 2^31 and saturate. The next float, 65538.0078125, gives about 2147483902, past the bound.
INSTANTIATE_TEST_SUITE_P(
    Levels, VuAnswer,
    testing::Values(VuCase{1.0F, 32767}, VuCase{0.5F, 16383}, VuCase{-0.5F, -16383},
                    VuCase{0.0F, 0}, VuCase{-0.0F, 0},
                    // 65538 x 32767 = 2147483646 still fits; the next float above does not.
                    VuCase{65538.0F, 2147483646}, VuCase{65538.0078125F, INT32_MAX},
                    VuCase{-65538.0F, -2147483646}, VuCase{-65538.0078125F, INT32_MIN},
                    VuCase{1.0e30F, INT32_MAX}, VuCase{kInfinity, INT32_MAX},
                    VuCase{-kInfinity, INT32_MIN},
                    VuCase{std::numeric_limits<float>::quiet_NaN(), 0}));

}  // namespace

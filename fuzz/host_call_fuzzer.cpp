// libFuzzer harness: every input is the script of a host session on up to four instances made
// through the plug-in entries, driven only through their effect records: slots 0 and 1 hold
// instances of the view-driven plug-in, slots 2 and 3 of the live one, whose parameter 512
// chooses its universe. A script is a sequence of calls, each a byte whose low two bits name an
// instance slot and whose other bits choose the kind of call, followed by what that call takes
// (read through HostScript):
//
//   create            the host's answer to the version query; an instance alive in the slot is
//                     closed first
//   dispatch          opcode, index, value, ptr, opt; value and ptr may be a 1 KB text buffer,
//                     one of two arrangement holders, null or any integer (value only)
//   setParameter      index, level
//   getParameter      index
//   process,          input and output buffers or null, and any frame count
//   processReplacing
//
// Besides what AddressSanitizer and UndefinedBehaviorSanitizer catch, every call is checked for
// what a host would see go wrong: a record that changes, text written beyond what the host was
// told to provide or where no text belongs, holders written by anything but opcode 69, a level
// that does not read back as stored, a published entry that is not the level times 255 (in the
// block of the instance's universe), a live instance that holds its universe's claim after an
// audio callback but whose frame is not in that universe's block, audio buffers that change, and
// any call into the host from a running instance. At the end of each input every instance is
// closed, so LeakSanitizer sees what a session leaves behind.
//
// The published entries are read back from the shared blocks, which every process on the machine
// may write: each fuzzing process (libFuzzer's jobs and workers included) first gives itself a
// /dev/shm of its own, so that what it reads back is what it published. Where that cannot be
// done it says so and leaves the check of published entries out.

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "bridge/dmx_bridge_live.h"
#include "bridge/dmx_frame.h"
#include "bridge/live_plugin_main.h"
#include "bridge/plugin_main.h"
#include "bridge/process_frame.h"
#include "bridge/publication_claim.h"
#include "bridge/universe_parameter.h"
#include "fuzz/host_script.h"
#include "fuzz/private_shm.h"
#include "host/aeffect.h"
#include "host/opcodes.h"

namespace {

constexpr std::size_t kSlots = 4;
constexpr std::uint8_t kUntouched = 0xA5;
constexpr float kLevelScale = 255.0F;

// Bytes a host must provide for each text the plug-in writes, as its documentation tells host
// authors; everything after them must stay as the host left it.
constexpr std::size_t kProgramNameBytes = 32;
constexpr std::size_t kLabelBytes = 13;
constexpr std::size_t kDisplayBytes = 9;
constexpr std::size_t kNameBytes = 11;

enum class CallKind : std::uint8_t {
  create,
  dispatch,
  setParameter,
  getParameter,
  process,
  processReplacing,
  count,
};

[[noreturn]] void finding(const char* what) {
  (void)std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) finding(what);
}

// Compares memory byte for byte, whatever its type.
bool sameBytes(const void* a, const void* b, std::size_t bytes) {
  return std::memcmp(a, b, bytes) == 0;
}

// The host side: answers the version query as the script says and counts every call a running
// instance makes, which must stay none.
VstIntPtr versionAnswer = 0;
int callsFromInstances = 0;
// Whether this process has the block to itself, so that published entries can be checked.
bool blockOfOurOwn = false;

VstIntPtr VST_CALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 /*index*/,
                                VstIntPtr /*value*/, void* /*ptr*/, float /*opt*/) {
  if (effect != nullptr) ++callsFromInstances;
  return opcode == audioMasterVersion ? versionAnswer : 0;
}

constexpr std::size_t kFirstLiveSlot = 2;

struct Instance {
  AEffect* record = nullptr;
  bool live = false;
  std::array<unsigned char, sizeof(AEffect)> recordBytes{};
  // The bits of every parameter as last set, the channels' levels and (live) the universe's
  // value; a new instance holds 0.0 everywhere.
  std::array<std::uint32_t, kChannelCount + 1> levels{};

  [[nodiscard]] bool hasParameter(VstInt32 index) const {
    return index >= 0 && index < static_cast<VstInt32>(kChannelCount) + (live ? 1 : 0);
  }

  // The block the instance publishes into: the live one's universe's, else universe 1's.
  [[nodiscard]] BlockFollower& block() const {
    if (!live) return processBlock();
    return processUniverses().block(universeOf(std::bit_cast<float>(levels[kChannelCount])));
  }
};

bool isChannel(VstInt32 index) {
  return index >= 0 && index < static_cast<VstInt32>(kChannelCount);
}

// An entry as published for a level: the float32 product with 255, any NaN for a NaN.
bool isEntryOf(std::uint32_t entry, std::uint32_t level) {
  const float expected = std::bit_cast<float>(level) * kLevelScale;
  return std::isnan(expected) ? std::isnan(std::bit_cast<float>(entry))
                              : entry == std::bit_cast<std::uint32_t>(expected);
}

// What the host hands out through ptr and value, and the state it expects to find there after a
// call.
struct HostMemory {
  std::array<char, 1024> text{};
  std::array<char, 1024> textBefore{};
  std::array<void*, 2> holders{};
  // Sample buffers: two channels each, with room for a few frames.
  std::array<std::array<float, 64>, 4> samples{};
  std::array<float*, 2> inputs{};
  std::array<float*, 2> outputs{};
  std::array<std::array<float, 64>, 4> samplesBefore{};

  void reset() {
    text.fill(static_cast<char>(kUntouched));
    text.back() = '\0';  // any text the plug-in might read ends inside the buffer
    holders = {&holders, &holders};
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i].fill(static_cast<float>(i) + 0.25F);
    inputs = {samples[0].data(), samples[1].data()};
    outputs = {samples[2].data(), samples[3].data()};
  }
};

// A pointer argument as the script chooses it: null, the text buffer or one of the holders.
void* pointerChoice(HostScript& script, HostMemory& memory) {
  switch (script.byte() % 4) {
    case 0: return nullptr;
    case 1: return memory.text.data();
    case 2: return memory.holders.data();
    default: return &memory.holders[1];
  }
}

class Session {
 public:
  explicit Session(HostScript& script) : script(script) { memory.reset(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ~Session() {
    for (Instance& instance : instances) {
      if (instance.record != nullptr) close(instance);
    }
  }

  void run() {
    while (!script.done()) {
      const std::uint8_t head = script.byte();
      Instance& instance = instances[head % kSlots];
      const auto kind =
          static_cast<CallKind>((head / kSlots) % static_cast<unsigned>(CallKind::count));
      if (kind == CallKind::create) {
        create(instance, head % kSlots >= kFirstLiveSlot);
      } else if (instance.record != nullptr) {
        call(kind, instance);
      }
      checkEveryRecord();
      check(callsFromInstances == 0, "a running instance called the host");
    }
  }

 private:
  void create(Instance& instance, bool live) {
    if (instance.record != nullptr) close(instance);
    const std::uint8_t answer = script.byte();
    versionAnswer = answer == 0 ? 0 : (answer == 1 ? script.raw<VstInt32>() : 2300);
    AEffect* record = live ? livePluginMain(&hostCallback) : pluginMain(&hostCallback);
    if (versionAnswer == 0) {
      check(record == nullptr, "an instance came for a host that answered 0 to the version");
      return;
    }
    if (record == nullptr) return;  // out of memory
    check(record->magic == kEffectMagic && record->numParams == (live ? 513 : 512) &&
              record->object != nullptr,
          "a new record is not a plug-in's");
    instance = Instance{};
    instance.record = record;
    instance.live = live;
    std::memcpy(instance.recordBytes.data(), record, sizeof(AEffect));
  }

  static void close(Instance& instance) {
    check(instance.record->dispatcher(instance.record, effClose, 0, 0, nullptr, 0.0F) == 1,
          "effClose did not answer 1");
    instance.record = nullptr;
  }

  void call(CallKind kind, Instance& instance) {
    AEffect* const record = instance.record;
    switch (kind) {
      case CallKind::dispatch: dispatch(instance); break;
      case CallKind::setParameter: {
        const VstInt32 index = script.index();
        const float level = script.real();
        record->setParameter(record, index, level);
        if (instance.hasParameter(index)) {
          instance.levels[static_cast<std::size_t>(index)] = std::bit_cast<std::uint32_t>(level);
        }
        break;
      }
      case CallKind::getParameter: {
        const VstInt32 index = script.index();
        const auto level = std::bit_cast<std::uint32_t>(record->getParameter(record, index));
        check(level == (instance.hasParameter(index) ? instance.levels[index] : 0U),
              "a level did not read back as stored");
        break;
      }
      case CallKind::process:
      case CallKind::processReplacing: audio(kind, instance); break;
      case CallKind::create:
      case CallKind::count: break;
    }
  }

  void dispatch(Instance& instance) {
    AEffect* const record = instance.record;
    const VstInt32 opcode = script.opcode();
    const VstInt32 index = script.index();
    const bool valueIsPointer = script.byte() % 2 == 0;
    void* const valuePointer = pointerChoice(script, memory);
    VstIntPtr value = valueIsPointer ? reinterpret_cast<VstIntPtr>(valuePointer) : script.integer();
    void* ptr = pointerChoice(script, memory);
    const float opt = script.real();
    if (opcode == effGetSpeakerArrangement) {
      // The host hands over holders here (or null), never a plain number or a text buffer.
      if (!valueIsPointer || valuePointer == memory.text.data()) {
        value = reinterpret_cast<VstIntPtr>(memory.holders.data());
      }
      if (ptr == memory.text.data()) ptr = &memory.holders[1];
    }
    const bool takesText = opcode >= effSetProgramName && opcode <= effGetParamName;
    if (takesText && ptr != nullptr) ptr = memory.text.data();
    if (opcode == effSetProgramName && ptr != nullptr) writeName();
    memory.textBefore = memory.text;
    const std::array<void*, 2> holdersBefore = memory.holders;

    const VstIntPtr answer = record->dispatcher(record, opcode, index, value, ptr, opt);

    if (opcode == effClose) {
      check(answer == 1, "effClose did not answer 1");
      instance.record = nullptr;
    }
    checkText(opcode, ptr);
    checkHolders(opcode, value, ptr, holdersBefore);
    if (opcode == effGetParamDisplay && isChannel(index)) checkPublished(instance, index);
    memory.reset();
  }

  // A program name from the script: up to 63 bytes of anything but zero, then its terminator.
  void writeName() {
    const std::size_t length = script.byte() % 64;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t c = script.byte();
      memory.text[i] = static_cast<char>(c == 0 ? 'x' : c);
    }
    memory.text[length] = '\0';
  }

  void checkText(VstInt32 opcode, const void* ptr) const {
    std::size_t writable = 0;
    if (ptr == memory.text.data()) {
      switch (opcode) {
        case effGetProgramName: writable = kProgramNameBytes; break;
        case effGetParamLabel: writable = kLabelBytes; break;
        case effGetParamDisplay: writable = kDisplayBytes; break;
        case effGetParamName: writable = kNameBytes; break;
        default: break;
      }
    }
    const auto& text = memory.text;
    const auto& before = memory.textBefore;
    check(
        std::memcmp(text.data() + writable, before.data() + writable, text.size() - writable) == 0,
        "text was written beyond its bytes or where no text belongs");
    if (writable > 0 && std::memcmp(text.data(), before.data(), writable) != 0) {
      check(std::memchr(text.data(), '\0', writable) != nullptr, "a text has no terminator");
    }
  }

  void checkHolders(VstInt32 opcode, VstIntPtr value, void* ptr,
                    const std::array<void*, 2>& before) const {
    for (std::size_t i = 0; i < memory.holders.size(); ++i) {
      const void* holder = &memory.holders[i];
      const bool handedToOpcode69 = opcode == effGetSpeakerArrangement &&
                                    (holder == reinterpret_cast<void*>(value) || holder == ptr);
      check(memory.holders[i] == (handedToOpcode69 ? nullptr : before[i]),
            handedToOpcode69 ? "opcode 69 left a holder set" : "a holder was written");
    }
  }

  // The entry of channel index in the block the instance publishes into; nothing when that block
  // is not mapped (a live instance's new universe, until the watcher has mapped it).
  static std::optional<std::uint32_t> publishedEntry(const Instance& instance,
                                                     std::size_t channel) {
    const SharedFrameView view = instance.block().view();
    const std::size_t word = 1 + channel;
    if (view.words == nullptr || word >= view.wordCount) return std::nullopt;
    return std::atomic_ref<std::uint32_t>(view.words[word]).load();
  }

  // The block holds the displayed level times 255 at the channel's entry.
  static void checkPublished(const Instance& instance, VstInt32 index) {
    if (!blockOfOurOwn) return;
    const auto channel = static_cast<std::size_t>(index);
    const std::optional<std::uint32_t> entry = publishedEntry(instance, channel);
    if (!entry) return;
    check(isEntryOf(*entry, instance.levels[channel]),
          "a published entry is not the level times 255");
  }

  // A live instance that holds its universe's claim after an audio callback published every
  // channel into that universe's block in it.
  static void checkPublishedFromAudio(const Instance& instance) {
    if (!blockOfOurOwn || !instance.live) return;
    const auto* plugin =
        static_cast<DmxBridgeLive*>(static_cast<EffectCore*>(instance.record->object));
    const unsigned universe = universeOf(std::bit_cast<float>(instance.levels[kChannelCount]));
    if (processPublicationClaim(universe).holder() != plugin) return;
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
      const std::optional<std::uint32_t> entry = publishedEntry(instance, channel);
      if (!entry) return;
      check(isEntryOf(*entry, instance.levels[channel]),
            "the claim's holder did not publish every channel from its audio callback");
    }
  }

  void audio(CallKind kind, const Instance& instance) {
    AEffect& record = *instance.record;
    float** inputs = script.byte() % 2 == 0 ? memory.inputs.data() : nullptr;
    float** outputs = script.byte() % 2 == 0 ? memory.outputs.data() : nullptr;
    const auto frames = script.raw<VstInt32>();
    memory.samplesBefore = memory.samples;
    if (kind == CallKind::process) {
      record.process(&record, inputs, outputs, frames);
    } else {
      record.processReplacing(&record, inputs, outputs, frames);
    }
    // Bit for bit: a NaN that changed its payload changed the sample.
    check(sameBytes(&memory.samples, &memory.samplesBefore, sizeof memory.samples),
          "an audio callback changed a sample buffer");
    checkPublishedFromAudio(instance);
  }

  void checkEveryRecord() const {
    for (const Instance& instance : instances) {
      if (instance.record == nullptr) continue;
      // Every byte, padding included: the host sees all of them.
      check(sameBytes(instance.record, instance.recordBytes.data(), sizeof(AEffect)),
            "a record changed after construction");
    }
  }

  HostScript& script;
  HostMemory memory;
  std::array<Instance, kSlots> instances;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const std::string problem = enterPrivateShm();
  // The watcher's thread runs for the whole process, as it does in a host with a live instance
  // open: otherwise every live instance made and closed would start and join a thread of its
  // own, which would take most of the fuzzer's time. Started once this thread has its /dev/shm,
  // so that the new thread has it too; never destroyed, as the process ends with it.
  static auto* const keepBlocksFound = new KeepBlockFound;
  (void)keepBlocksFound;
  blockOfOurOwn = problem.empty();
  if (!blockOfOurOwn) {
    (void)std::fprintf(stderr,
                       "host_call_fuzzer: no /dev/shm of its own (%s): published entries are not "
                       "checked, as other processes may write the block\n",
                       problem.c_str());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HostScript script(data, size);
  callsFromInstances = 0;
  Session session(script);
  session.run();
  return 0;
}

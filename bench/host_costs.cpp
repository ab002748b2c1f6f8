// What every call a host makes costs, each against its floor: the cheapest way the same work
// can physically be done, measured in the same binary and the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bench/bare_mapping.h"
#include "bench/empty_plugin.h"
#include "bench/ratio_table.h"
#include "bridge/dmx_frame.h"
#include "bridge/live_plugin_main.h"
#include "bridge/plugin_main.h"
#include "bridge/process_frame.h"
#include "bridge/word_copy.h"
#include "host/opcodes.h"

namespace {

VstIntPtr VST_CALL benchHost(AEffect* /*effect*/, VstInt32 opcode, VstInt32 /*index*/,
                             VstIntPtr /*value*/, void* /*ptr*/, float /*opt*/) {
  return opcode == audioMasterVersion ? 2300 : 0;
}

using PluginEntry = AEffect*(VST_CALL*)(audioMasterCallback);

// One instance made through a plug-in entry, as a host makes it, for the whole benchmark.
class Instance {
 public:
  explicit Instance(PluginEntry entry = &pluginMain) : effect(entry(&benchHost)) {
    if (effect == nullptr) return;
    for (VstInt32 index = 0; index < static_cast<VstInt32>(kChannelCount); ++index) {
      effect->setParameter(effect, index, 0.5F);
    }
  }
  ~Instance() {
    if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0F);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // False, with the benchmark stopped, when the entry made no instance.
  bool usableFor(benchmark::State& state) const {
    if (effect == nullptr) state.SkipWithError("the plug-in entry made no instance");
    return effect != nullptr;
  }

  AEffect* const effect;
};

// Parameter index 7 is DMX channel 8; every channel costs the same.
constexpr VstInt32 kParameterIndex = 7;
constexpr VstInt32 kFrames = 512;

// An image-sized source for the copy floor, aligned as a cache line so that memcpy runs at its
// best, and the block it is copied into: the process's own view, the one the plug-in writes.
struct CopyFloor {
  CopyFloor() { std::memset(source.get(), 0x3C, kFrameBytes); }

  struct AlignedDelete {
    void operator()(unsigned char* bytes) const { ::operator delete[](bytes, kAlignment); }
  };
  static constexpr std::align_val_t kAlignment{64};

  std::unique_ptr<unsigned char[], AlignedDelete> source{
      static_cast<unsigned char*>(::operator new[](kFrameBytes, kAlignment))};
  SharedFrameView block = processFrameView();
};

// --- One display request: text, entry and publication of the whole image.

void displayRequest(benchmark::State& state) {
  const Instance instance;
  if (!instance.usableFor(state)) return;
  AEffect* effect = instance.effect;
  char text[16];
  for (auto _ : state) {
    effect->dispatcher(effect, effGetParamDisplay, kParameterIndex, 0, text, 0.0F);
    benchmark::ClobberMemory();
  }
}

void copyFrame(benchmark::State& state) {
  const CopyFloor floor;
  if (floor.block.words == nullptr) {
    state.SkipWithError("the shared block cannot be mapped");
    return;
  }
  for (auto _ : state) {
    std::memcpy(floor.block.words, floor.source.get(), kFrameBytes);
    benchmark::ClobberMemory();
  }
}

// --- The publication copies a processor without AVX, or a build without SSE2, makes instead.

void copyFrameWith(benchmark::State& state, WordCopy copy) {
  const CopyFloor floor;
  if (floor.block.words == nullptr || !canCopyWith(copy)) {
    state.SkipWithError("the shared block cannot be mapped, or the copy cannot run here");
    return;
  }
  std::vector<std::atomic<std::uint32_t>> image(kFrameWords);
  for (auto _ : state) {
    copyWordsWith(copy, floor.block.words, image.data(), kFrameWords);
    benchmark::ClobberMemory();
  }
}

// --- A host refreshing its whole parameter view: a display request for every channel.

void fullRefresh(benchmark::State& state) {
  const Instance instance;
  if (!instance.usableFor(state)) return;
  AEffect* effect = instance.effect;
  char text[16];
  for (auto _ : state) {
    for (VstInt32 index = 0; index < static_cast<VstInt32>(kChannelCount); ++index) {
      effect->dispatcher(effect, effGetParamDisplay, index, 0, text, 0.0F);
    }
    benchmark::ClobberMemory();
  }
}

void copyFramePerChannel(benchmark::State& state) {
  const CopyFloor floor;
  if (floor.block.words == nullptr) {
    state.SkipWithError("the shared block cannot be mapped");
    return;
  }
  for (auto _ : state) {
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
      std::memcpy(floor.block.words, floor.source.get(), kFrameBytes);
      benchmark::ClobberMemory();
    }
  }
}

// --- Entry functions and dispatcher calls, each against the same call of an empty record.
// A case and its floor run the very same loop (kept out of line, so it is not copied into each
// caller): at a few nanoseconds a call, where the compiler places a loop moves the time more
// than the call itself does.

[[gnu::noinline]] void setParameterThrough(benchmark::State& state, AEffect* effect) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(effect);
    effect->setParameter(effect, kParameterIndex, 0.25F);
  }
}

[[gnu::noinline]] void getParameterThrough(benchmark::State& state, AEffect* effect) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(effect);
    benchmark::DoNotOptimize(effect->getParameter(effect, kParameterIndex));
  }
}

[[gnu::noinline]] void dispatchThrough(benchmark::State& state, AEffect* effect, VstInt32 opcode) {
  char text[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(effect);
    benchmark::DoNotOptimize(effect->dispatcher(effect, opcode, kParameterIndex, 0, text, 0.0F));
  }
}

struct AudioBuffers {
  AudioBuffers() {
    for (std::size_t channel = 0; channel < 2; ++channel) {
      inputs[channel] = samples[channel].data();
      outputs[channel] = samples[2 + channel].data();
    }
  }
  std::array<std::array<float, kFrames>, 4> samples{};
  std::array<float*, 2> inputs{};
  std::array<float*, 2> outputs{};
};

[[gnu::noinline]] void processThrough(benchmark::State& state, AEffect* effect, bool replacing) {
  AudioBuffers buffers;
  const AEffectProcessProc AEffect::*entry =
      replacing ? &AEffect::processReplacing : &AEffect::process;
  for (auto _ : state) {
    benchmark::DoNotOptimize(effect);
    (effect->*entry)(effect, buffers.inputs.data(), buffers.outputs.data(), kFrames);
    benchmark::ClobberMemory();
  }
}

template <typename Body>
void onPlugin(benchmark::State& state, Body body) {
  const Instance instance;
  if (instance.usableFor(state)) body(state, instance.effect);
}

// --- The live plug-in's audio callback, which publishes every channel, against an empty
// callback followed by one copy of a frame into the block: the work it cannot do without.

[[gnu::noinline]] void processReplacingThenCopy(benchmark::State& state, AEffect* effect,
                                                const CopyFloor* copy) {
  AudioBuffers buffers;
  for (auto _ : state) {
    benchmark::DoNotOptimize(effect);
    effect->processReplacing(effect, buffers.inputs.data(), buffers.outputs.data(), kFrames);
    if (copy != nullptr) std::memcpy(copy->block.words, copy->source.get(), kFrameBytes);
    benchmark::ClobberMemory();
  }
}

void liveProcessReplacing(benchmark::State& state) {
  const Instance instance(&livePluginMain);
  const SharedFrameView block = processFrameView();
  if (!instance.usableFor(state)) return;
  processReplacingThenCopy(state, instance.effect, nullptr);
  // A callback that published nothing would look fast: every level is 0.5, so every entry
  // must now be 127.5.
  if (block.words == nullptr || block.words[1] != std::bit_cast<std::uint32_t>(127.5F)) {
    state.SkipWithError("the live instance did not publish from its audio callback");
  }
}

void emptyCallAndCopy(benchmark::State& state) {
  const CopyFloor floor;
  if (floor.block.words == nullptr) {
    state.SkipWithError("the shared block cannot be mapped");
    return;
  }
  processReplacingThenCopy(state, emptyPluginRecord(), &floor);
}

// --- Four live instances on universes 1 to 4, as four tracks of one show: each audio callback
// brings its own image up to date and publishes it into its own universe's block. The floor is
// the same four calls of an empty callback, each followed by one copy of a frame of its own (as
// each instance has its own) into that universe's block. A display request of the instance on
// universe 4 is measured there too.

constexpr unsigned kUniverses = 4;
constexpr VstInt32 kUniverseParameter = 512;

class FourUniverses {
 public:
  FourUniverses() {
    char text[16];
    for (unsigned universe = 1; universe <= kUniverses; ++universe) {
      auto& instance = instances[universe - 1];
      instance = std::make_unique<Instance>(&livePluginMain);
      if (instance->effect == nullptr) return;
      AEffect* effect = instance->effect;
      effect->setParameter(effect, kUniverseParameter, static_cast<float>(universe - 1) / 63.0F);
      // Maps the universe's block at once, as the watcher's thread would within a second.
      effect->dispatcher(effect, effGetParamDisplay, 0, 0, text, 0.0F);
      blocks[universe - 1] = processUniverses().block(universe).view().words;
    }
  }

  // False, with the benchmark stopped, when an instance or a block is missing.
  bool usableFor(benchmark::State& state) const {
    for (std::size_t i = 0; i < kUniverses; ++i) {
      if (instances[i] == nullptr || !instances[i]->usableFor(state)) return false;
      if (blocks[i] == nullptr) {
        state.SkipWithError("a universe's block cannot be mapped");
        return false;
      }
    }
    return true;
  }

  // Whether every universe's block holds a frame published from the audio path: every level is
  // 0.5, so channel 2's entry must be 127.5 (the display requests above published channel 1's
  // entry only).
  bool allPublished() const {
    const auto entry = std::bit_cast<std::uint32_t>(127.5F);
    return std::all_of(blocks.begin(), blocks.end(),
                       [entry](const std::uint32_t* words) { return words[2] == entry; });
  }

  std::array<std::unique_ptr<Instance>, kUniverses> instances;
  std::array<std::uint32_t*, kUniverses> blocks{};
};

using FourFrames = std::array<CopyFloor, kUniverses>;

[[gnu::noinline]] void fourCallbacksThenCopies(benchmark::State& state,
                                               const std::array<AEffect*, kUniverses>& effects,
                                               const std::array<std::uint32_t*, kUniverses>* blocks,
                                               const FourFrames* frames) {
  AudioBuffers buffers;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kUniverses; ++i) {
      AEffect* effect = effects[i];
      benchmark::DoNotOptimize(effect);
      effect->processReplacing(effect, buffers.inputs.data(), buffers.outputs.data(), kFrames);
      if (blocks != nullptr) std::memcpy((*blocks)[i], (*frames)[i].source.get(), kFrameBytes);
      benchmark::ClobberMemory();
    }
  }
}

void liveFourUniverses(benchmark::State& state) {
  const FourUniverses universes;
  if (!universes.usableFor(state)) return;
  std::array<AEffect*, kUniverses> effects{};
  for (std::size_t i = 0; i < kUniverses; ++i) effects[i] = universes.instances[i]->effect;
  fourCallbacksThenCopies(state, effects, nullptr, nullptr);
  if (!universes.allPublished()) {
    state.SkipWithError("a live instance did not publish into its universe's block");
  }
}

void emptyCallsAndCopiesFourUniverses(benchmark::State& state) {
  const FourUniverses universes;
  if (!universes.usableFor(state)) return;
  const FourFrames frames;
  std::array<AEffect*, kUniverses> effects{};
  effects.fill(emptyPluginRecord());
  fourCallbacksThenCopies(state, effects, &universes.blocks, &frames);
}

void liveDisplayRequestOnUniverse4(benchmark::State& state) {
  const FourUniverses universes;
  if (!universes.usableFor(state)) return;
  AEffect* effect = universes.instances[kUniverses - 1]->effect;
  char text[16];
  for (auto _ : state) {
    effect->dispatcher(effect, effGetParamDisplay, kParameterIndex, 0, text, 0.0F);
    benchmark::ClobberMemory();
  }
}

// --- Creating and closing an instance against opening and mapping the block directly.

void mainAndClose(benchmark::State& state) {
  for (auto _ : state) {
    AEffect* effect = pluginMain(&benchHost);
    if (effect == nullptr) {
      state.SkipWithError("the plug-in entry made no instance");
      return;
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0F);
  }
}

void openAndMapBlock(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    BareMapping mapping = mapBlockDirectly(kFrameMappingName);
    const auto stop = std::chrono::steady_clock::now();
    if (mapping.base == nullptr) {
      state.SkipWithError("the shared block cannot be mapped");
      return;
    }
    // Only the opening and mapping are the floor; giving the mapping back is not timed.
    releaseBareMapping(mapping);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

void registerAll() {
  benchmark::RegisterBenchmark("display_request", displayRequest);
  benchmark::RegisterBenchmark("memcpy_16416_bytes", copyFrame);
  benchmark::RegisterBenchmark(
      "publish_sse2_only", [](benchmark::State& state) { copyFrameWith(state, WordCopy::sse2); });
  benchmark::RegisterBenchmark("publish_word_by_word", [](benchmark::State& state) {
    copyFrameWith(state, WordCopy::wordByWord);
  });
  benchmark::RegisterBenchmark("full_refresh_512", fullRefresh);
  benchmark::RegisterBenchmark("memcpy_16416_bytes_x512", copyFramePerChannel);

  benchmark::RegisterBenchmark(
      "setParameter", [](benchmark::State& state) { onPlugin(state, setParameterThrough); });
  benchmark::RegisterBenchmark("empty_setParameter", [](benchmark::State& state) {
    setParameterThrough(state, emptyPluginRecord());
  });
  benchmark::RegisterBenchmark(
      "getParameter", [](benchmark::State& state) { onPlugin(state, getParameterThrough); });
  benchmark::RegisterBenchmark("empty_getParameter", [](benchmark::State& state) {
    getParameterThrough(state, emptyPluginRecord());
  });
  benchmark::RegisterBenchmark("effGetVstVersion", [](benchmark::State& state) {
    onPlugin(state,
             [](benchmark::State& s, AEffect* e) { dispatchThrough(s, e, effGetVstVersion); });
  });
  benchmark::RegisterBenchmark("empty_dispatcher", [](benchmark::State& state) {
    dispatchThrough(state, emptyPluginRecord(), effGetVstVersion);
  });
  benchmark::RegisterBenchmark("effGetParamName", [](benchmark::State& state) {
    onPlugin(state,
             [](benchmark::State& s, AEffect* e) { dispatchThrough(s, e, effGetParamName); });
  });
  benchmark::RegisterBenchmark("copying_dispatcher", [](benchmark::State& state) {
    dispatchThrough(state, copyingPluginRecord(), effGetParamName);
  });
  benchmark::RegisterBenchmark("process_512", [](benchmark::State& state) {
    onPlugin(state, [](benchmark::State& s, AEffect* e) { processThrough(s, e, false); });
  });
  benchmark::RegisterBenchmark("processReplacing_512", [](benchmark::State& state) {
    onPlugin(state, [](benchmark::State& s, AEffect* e) { processThrough(s, e, true); });
  });
  benchmark::RegisterBenchmark("empty_process_512", [](benchmark::State& state) {
    processThrough(state, emptyPluginRecord(), false);
  });
  benchmark::RegisterBenchmark("live_processReplacing", liveProcessReplacing);
  benchmark::RegisterBenchmark("empty_call_and_memcpy", emptyCallAndCopy);
  benchmark::RegisterBenchmark("live_4_universes", liveFourUniverses);
  benchmark::RegisterBenchmark("empty_and_memcpy_x4", emptyCallsAndCopiesFourUniverses);
  benchmark::RegisterBenchmark("display_on_universe_4", liveDisplayRequestOnUniverse4);
  benchmark::RegisterBenchmark("main_and_effClose", mainAndClose);
  benchmark::RegisterBenchmark("open_and_map_block", openAndMapBlock)->UseManualTime();
}

const std::vector<CostPair> kPairs = {
    {"display_request", "memcpy_16416_bytes", 1.3},
    {"publish_sse2_only", "memcpy_16416_bytes", kNoGoal},
    {"publish_word_by_word", "memcpy_16416_bytes", kNoGoal},
    {"full_refresh_512", "memcpy_16416_bytes_x512", 1.3},
    {"setParameter", "empty_setParameter", 2.0},
    {"getParameter", "empty_getParameter", 2.0},
    {"effGetVstVersion", "empty_dispatcher", 2.0},
    {"effGetParamName", "copying_dispatcher", kNoGoal},
    {"process_512", "empty_process_512", 1.2},
    {"processReplacing_512", "empty_process_512", 1.2},
    {"live_processReplacing", "empty_call_and_memcpy", 1.3},
    {"live_4_universes", "empty_and_memcpy_x4", 1.3},
    {"display_on_universe_4", "memcpy_16416_bytes", 1.3},
    {"main_and_effClose", "open_and_map_block", 2.0},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  registerAll();
  return runWithRatioTable(argc, argv, kPairs);
}

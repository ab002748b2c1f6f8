/*
 * Feeds a continuous tone to a plug-in's two audio callbacks and counts the output samples they
 * wrote. runAudio checks the announced channel counts, switches the instance on, has runCallback
 * exercise each callback and switches it off. For every block runCallback refills the inputs,
 * resets the outputs to the marker, makes the call and adds to the counts. The reset must precede
 * each call, or samples written in one block would count again in the next.
 */
#include "tools/plughost/audio_run.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/effect_flags.h"
#include "host/opcodes.h"

namespace {

constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 0.5;

// Sample buffers for every channel of one direction, and the pointer array a callback takes.
class ChannelBuffers {
 public:
  // Zero frames still allocates one sample per channel, so that each pointer has storage behind
  // it. The pointers refer into samples, whose vectors must not be resized afterwards.
  ChannelBuffers(int channels, int frames)
      : samples(static_cast<std::size_t>(channels),
                std::vector<float>(static_cast<std::size_t>(std::max(frames, 1)))) {
    for (std::vector<float>& channel : samples) pointers.push_back(channel.data());
    // With no channels the callback still gets a valid array, holding one null entry.
    if (pointers.empty()) pointers.push_back(nullptr);
  }

  float** data() { return pointers.data(); }
  std::vector<std::vector<float>>& channels() { return samples; }

 private:
  std::vector<std::vector<float>> samples;
  std::vector<float*> pointers;
};

// The time runs on from firstFrame, so the sine has no jump between blocks: with 512 frames at
// 44100 Hz, block 2 starts at frame 1024, about 0.0232 s. All channels carry the same signal.
void fillTone(ChannelBuffers& inputs, std::uint64_t firstFrame, int sampleRate) {
  for (std::vector<float>& channel : inputs.channels()) {
    for (std::size_t n = 0; n < channel.size(); ++n) {
      const double t = static_cast<double>(firstFrame + n) / sampleRate;
      channel[n] =
          static_cast<float>(kToneAmplitude * std::sin(2.0 * std::numbers::pi * kToneHz * t));
    }
  }
}

void fillMarker(ChannelBuffers& outputs) {
  for (std::vector<float>& channel : outputs.channels()) {
    std::fill(channel.begin(), channel.end(), kUntouchedSample);
  }
}

// Goes by frames, not by the buffer's size, so the spare sample of a zero-frame run is not
// counted.
void countChanges(ChannelBuffers& outputs, int frames, CallbackRun& run) {
  for (const std::vector<float>& channel : outputs.channels()) {
    for (int n = 0; n < frames; ++n) {
      const float sample = channel[static_cast<std::size_t>(n)];
      ++run.totalSamples;
      // An exact comparison works because the marker was stored as this same float. NaN equals
      // nothing and so counts as changed.
      if (sample == kUntouchedSample) continue;
      ++run.changedSamples;
      // Kept out of peak, which stays a finite number.
      if (!std::isfinite(sample)) {
        run.nonFinite = true;
      } else {
        run.peak = std::max(run.peak, std::fabs(sample));
      }
    }
  }
}

using Callback = void (HostedPlugin::*)(float**, float**, VstInt32) const;

CallbackRun runCallback(const HostedPlugin& plugin, Callback callback, const char* name,
                        bool offered, const AudioReport& shape) {
  CallbackRun run;
  run.callback = name;
  run.offered = offered;
  // The run is still reported, with offered false and zero counts.
  if (!offered) return run;
  ChannelBuffers inputs(shape.inputs, shape.frames);
  ChannelBuffers outputs(shape.outputs, shape.frames);
  // Counts add up over the blocks: 4 blocks of 512 frames on 2 outputs make 4096 total samples.
  for (int block = 0; block < shape.blocks; ++block) {
    fillTone(inputs, static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(shape.frames),
             shape.sampleRate);
    fillMarker(outputs);
    (plugin.*callback)(inputs.data(), outputs.data(), shape.frames);
    countChanges(outputs, shape.frames, run);
  }
  return run;
}

// The lower bound matters too: a negative count cast to size_t would ask for an enormous buffer.
bool plausibleChannels(int count) { return count >= 0 && count <= kMaxAudioChannels; }

}  // namespace

std::optional<AudioReport> runAudio(const HostedPlugin& plugin, int frames, int blocks,
                                    int sampleRate, std::string& error) {
  const AEffect& record = plugin.record();
  if (!plausibleChannels(record.numInputs) || !plausibleChannels(record.numOutputs)) {
    error = "the effect record announces " + std::to_string(record.numInputs) + " inputs and " +
            std::to_string(record.numOutputs) + " outputs (at most " +
            std::to_string(kMaxAudioChannels) + " each are hosted)";
    return std::nullopt;
  }
  AudioReport report{record.numInputs, record.numOutputs, frames, blocks, sampleRate, {}};
  // Rate and block size are told while the instance is still off; it is then switched on and
  // started, and after the runs stopped and switched off in reverse order.
  plugin.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
  plugin.dispatch(effSetBlockSize, 0, frames);
  plugin.dispatch(effMainsChanged, 0, 1);
  plugin.dispatch(effStartProcess);
  // processReplacing is only valid when the record says so; process is in every record.
  const bool replacing =
      (record.flags & effFlagsCanReplacing) != 0 && record.processReplacing != nullptr;
  report.runs.push_back(
      runCallback(plugin, &HostedPlugin::processReplacing, "processReplacing", replacing, report));
  report.runs.push_back(
      runCallback(plugin, &HostedPlugin::process, "process", record.process != nullptr, report));
  plugin.dispatch(effStopProcess);
  plugin.dispatch(effMainsChanged, 0, 0);
  return report;
}

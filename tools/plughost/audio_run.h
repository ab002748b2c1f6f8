#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/plughost/hosted_plugin.h"

// Runs a plug-in's audio callbacks the way a host does in an offline render, on inputs filled
// with a known signal (a 440 Hz sine at half scale) and outputs filled with a marker value, and
// counts the output samples that no longer hold the marker afterwards.

inline constexpr float kUntouchedSample = 0.123456789F;
inline constexpr int kMaxAudioChannels = 256;

struct CallbackRun {
  std::string callback;  // "processReplacing" or "process"
  bool offered = false;  // the record offers this callback
  std::uint64_t changedSamples = 0;
  std::uint64_t totalSamples = 0;
  float peak = 0.0F;       // the largest magnitude among the changed samples
  bool nonFinite = false;  // a changed sample is NaN or infinite
  [[nodiscard]] bool touched() const { return changedSamples != 0; }
};

struct AudioReport {
  int inputs = 0;
  int outputs = 0;
  int frames = 0;
  int blocks = 0;
  int sampleRate = 0;
  std::vector<CallbackRun> runs;
};

// Switches the instance on (sample rate, block size, effMainsChanged, effStartProcess), runs
// processReplacing and then process, each for blocks blocks of frames frames, and switches it
// off again. Fails, with error set, when the record announces an implausible number of channels.
std::optional<AudioReport> runAudio(const HostedPlugin& plugin, int frames, int blocks,
                                    int sampleRate, std::string& error);

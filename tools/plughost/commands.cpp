#include "tools/plughost/commands.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "host/opcodes.h"
#include "tools/plughost/audio_run.h"
#include "tools/plughost/cue_timeline.h"
#include "tools/common/interruption.h"
#include "tools/plughost/offline_host.h"

namespace {

// what is "channel" or "parameter", after the word the user typed.
std::string outOfRange(const char* what, int number, VstInt32 parameters) {
  return std::string(what) + " " + std::to_string(number) + " out of range (the plug-in has " +
         std::to_string(parameters) + (parameters == 1 ? " parameter)" : " parameters)");
}

CommandOutcome failed(const Failure& failure) { return {failure.exitCode, {}, failure.message}; }

CommandOutcome succeeded(std::string output) { return {0, std::move(output), {}}; }

CommandOutcome runPlay(const Arguments& arguments, const HostedPlugin& plugin,
                       const std::string& label) {
  std::string error;
  const std::optional<Cue> cue = readCueFile(arguments.cueFile, error);
  if (!cue) return failed({kExitFailure, error});
  catchInterruptions();
  const ShouldStop stop = [] { return interruptionCaught(); };
  const WaitUntil wait = arguments.fast ? WaitUntil([](double) {}) : realTimeWait(stop);
  Failure failure;
  const std::optional<PlayReport> report =
      playCue(plugin, *cue, arguments.refreshRate, wait, failure, stop);
  if (!report) return failed(failure);
  if (report->interrupted) return {kExitInterrupted, {}, interruptedPlayText(*report)};
  return succeeded(formatPlay(label, *report, arguments.json));
}

CommandOutcome runProcess(const Arguments& arguments, const HostedPlugin& plugin,
                          const std::string& label) {
  std::string error;
  const std::optional<AudioReport> report =
      runAudio(plugin, arguments.frames, arguments.blocks, arguments.sampleRate, error);
  if (!report) return failed({kExitFailure, label + ": " + error});
  return succeeded(formatAudio(label, *report, arguments.json));
}

}  // namespace

WaitUntil realTimeWait(const ShouldStop& stop) {
  // Slept in short slices, so that an interruption stops even a slow refresh rate at once.
  static constexpr std::chrono::milliseconds kSlice{20};
  const auto start = std::chrono::steady_clock::now();
  return [start, stop](double msFromStart) {
    const auto until = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double, std::milli>(msFromStart));
    while (!stop()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return;
      std::this_thread::sleep_until(std::min(until, now + kSlice));
    }
  };
}

InfoReport gatherInfo(const HostedPlugin& plugin, const std::string& label) {
  const AEffect& record = plugin.record();
  InfoReport report;
  report.plugin = label;
  report.magic = record.magic;
  report.uniqueId = record.uniqueID;
  report.version = record.version;
  report.vstVersion = plugin.dispatch(effGetVstVersion);
  report.inputs = record.numInputs;
  report.outputs = record.numOutputs;
  report.flags = record.flags;
  report.programs = record.numPrograms;
  report.parameters = record.numParams;
  report.initialDelay = record.initialDelay;
  report.category = plugin.dispatch(effGetPlugCategory);
  report.programName = plugin.text(effGetProgramName);
  report.effectName = plugin.text(effGetEffectName);
  report.vendor = plugin.text(effGetVendorString);
  report.product = plugin.text(effGetProductString);
  return report;
}

std::optional<std::vector<ParamRow>> gatherParams(const HostedPlugin& plugin,
                                                  const std::optional<ChannelRange>& range,
                                                  Failure& failure) {
  const VstInt32 parameters = plugin.record().numParams;
  const ChannelRange wanted = range.value_or(ChannelRange{1, parameters});
  std::vector<ParamRow> rows;
  if (parameters <= 0 && !range) return rows;
  if (wanted.last > parameters) {
    failure = {kExitUsage, outOfRange("parameter", wanted.last, parameters)};
    return std::nullopt;
  }
  for (int number = wanted.first; number <= wanted.last; ++number) {
    const VstInt32 index = number - 1;
    rows.push_back({index, plugin.text(effGetParamName, index),
                    plugin.text(effGetParamLabel, index), plugin.getParameter(index),
                    plugin.text(effGetParamDisplay, index)});
  }
  return rows;
}

std::optional<std::vector<SetRow>> setLevels(const HostedPlugin& plugin,
                                             const std::vector<ChannelLevel>& levels, bool display,
                                             Failure& failure) {
  const VstInt32 parameters = plugin.record().numParams;
  for (const ChannelLevel& level : levels) {
    if (level.channel > parameters) {
      failure = {kExitUsage, outOfRange("channel", level.channel, parameters)};
      return std::nullopt;
    }
  }
  for (const ChannelLevel& level : levels) plugin.setParameter(level.channel - 1, level.level);
  std::vector<SetRow> rows;
  for (const ChannelLevel& level : levels) {
    const VstInt32 index = level.channel - 1;
    SetRow row{level.channel, level.level, plugin.getParameter(index), std::nullopt};
    if (display) row.display = plugin.text(effGetParamDisplay, index);
    rows.push_back(row);
  }
  return rows;
}

std::optional<PlayReport> playCue(const HostedPlugin& plugin, const Cue& cue, int refreshRate,
                                  const WaitUntil& wait, Failure& failure, const ShouldStop& stop) {
  const VstInt32 parameters = plugin.record().numParams;
  if (const CueChange* change = firstChangeAbove(cue, parameters)) {
    failure = {kExitFailure, cue.name + ":" + std::to_string(change->line) + ": " +
                                 outOfRange("channel", change->lastChannel, parameters)};
    return std::nullopt;
  }
  CueTimeline timeline(cue, refreshRate);
  PlayReport report;
  report.cue = cue.name;
  report.changes = cue.changes.size();
  report.refreshRate = refreshRate;
  report.refreshes = timeline.refreshCount();
  std::map<int, ChannelState> last;
  for (std::uint64_t k = 0; k < timeline.refreshCount(); ++k) {
    wait(timeline.refreshTimeMs(k));
    if (stop()) {
      report.interrupted = true;
      break;
    }
    report.refreshesPlayed = k + 1;
    report.stoppedAtMs = timeline.refreshTimeMs(k);
    for (const CueTimeline::Send& send : timeline.sendsAt(k)) {
      plugin.setParameter(send.channel - 1, send.level);
      last[send.channel] = {send.channel, send.level,
                            plugin.text(effGetParamDisplay, send.channel - 1)};
      ++report.sends;
    }
  }
  report.durationMs = timeline.refreshTimeMs(timeline.refreshCount() - 1);
  for (const auto& [channel, state] : last) report.channels.push_back(state);
  return report;
}

CommandOutcome runOnPlugin(const Arguments& arguments, const HostedPlugin& plugin,
                           const std::string& label) {
  Failure failure;
  switch (arguments.command) {
    case Command::Info: return succeeded(formatInfo(gatherInfo(plugin, label), arguments.json));
    case Command::Params: {
      const auto rows = gatherParams(plugin, arguments.range, failure);
      return rows ? succeeded(formatParams(label, *rows, arguments.json)) : failed(failure);
    }
    case Command::Set: {
      const auto rows = setLevels(plugin, arguments.levels, arguments.display, failure);
      return rows ? succeeded(formatSet(label, *rows, arguments.json)) : failed(failure);
    }
    case Command::Play: return runPlay(arguments, plugin, label);
    case Command::Process: return runProcess(arguments, plugin, label);
  }
  return succeeded({});
}

CommandOutcome runCommand(const Arguments& arguments) {
  OfflineHostSettings settings;
  settings.sampleRate = arguments.sampleRate;
  if (arguments.command == Command::Process) settings.blockSize = arguments.frames;
  settings.trace = arguments.trace ? stderr : nullptr;
  configureOfflineHost(settings);
  std::string error;
  HostedPlugin plugin = HostedPlugin::load(arguments.plugin, error);
  if (!plugin) return failed({kExitFailure, error});
  CommandOutcome outcome = runOnPlugin(arguments, plugin, arguments.plugin);
  plugin.close();
  return outcome;
}

CommandOutcome runPlughost(const std::vector<std::string_view>& args) {
  const ParsedArguments parsed = parseArguments(args);
  if (!parsed.arguments) {
    if (parsed.error.empty()) return succeeded(parsed.output);
    return {kExitUsage, {}, parsed.error + " (try plughost --help)"};
  }
  return runCommand(*parsed.arguments);
}

/*
 * Takes the command line to an outcome of exit code and texts. runPlughost parses, runCommand
 * configures the host, looks at the shared block and loads the plug-in, and runOnPlugin chooses
 * the sub-command. A Session carries the instance, the block start, the expected publication and
 * the notes through the run functions. For a DMX Bridge plug-in the order matters: snapshot before
 * load, universe before start levels, start levels before the command's own, and confirmation
 * before the block note. gatherParams, setLevels and playCue know nothing of blocks and can run
 * without one.
 */
#include "tools/plughost/commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "bridge/universe_blocks.h"
#include "host/opcodes.h"
#include "tools/common/interruption.h"
#include "tools/plughost/audio_run.h"
#include "tools/plughost/bridge_plugins.h"
#include "tools/plughost/offline_host.h"
#include "tools/plughost/plugin_search.h"
#include "tools/plughost/text_output.h"
#include "tools/plughost/universe_choice.h"

namespace {

// what is "channel" or "parameter", after the word the user typed.
std::string outOfRange(const char* what, int number, VstInt32 parameters) {
  // With channel 3 on a plug-in of one parameter this gives "channel 3 out of range (the plug-in
  // has 1 parameter)".
  return std::string(what) + " " + std::to_string(number) + " out of range (the plug-in has " +
         std::to_string(parameters) + (parameters == 1 ? " parameter)" : " parameters)");
}

// Output stays empty, so a failed command has no partial report for stdout.
CommandOutcome failed(const Failure& failure) { return {failure.exitCode, {}, failure.message}; }

CommandOutcome succeeded(std::string output) { return {0, std::move(output), {}}; }

// A command's instance, what it started from and what plughost will say beside its report.
struct Session {
  // The three references are borrowed: what they refer to must outlive the session, which
  // runOnPlugin keeps as a local.
  const Arguments& arguments;
  const HostedPlugin& plugin;
  const std::string& label;
  // Empty also when no snapshot was handed in. The helpers below take an empty block to mean that
  // none of the block rules apply.
  std::optional<BlockStart> block;  // for a plug-in of DMX Bridge
  // Stays none until startFromBlock has recognised the plug-in.
  Publication publication = Publication::none;
  std::chrono::milliseconds publicationWait;
  // Collected while the command runs and handed to the formatter at the end, so a note added after
  // formatting would be lost.
  RunNotes notes;
};

// Derives which levels the command will bring into the block from what makes the plug-in publish.
// params and play ask for display texts, set does so only with display, and process asks for none,
// so there it depends on whether the audio callback publishes.
Publication publicationOf(const Arguments& arguments, const BridgePlugin& bridge) {
  switch (arguments.command) {
    case Command::Info: return Publication::none;
    case Command::Params: return Publication::startLevels;
    case Command::Set: return arguments.display ? Publication::changedLevels : Publication::none;
    case Command::Play: return Publication::changedLevels;
    case Command::Process:
      return bridge.publishesFromAudio ? Publication::startLevels : Publication::none;
  }
  // Reached only by a value that is none of the enumerators above.
  return Publication::none;
}

// The order of the tests decides the word: starting from zero is reported as "zero" even when the
// block is missing as well, and the snapshot's state is named only when neither of the first two
// applies.
const char* startName(const BlockStart& start, bool fromZero) {
  if (start.fromBlock()) return "block";
  if (fromZero) return "zero";
  return start.snapshot().state == BlockSnapshot::State::missing ? "new" : "unreadable";
}

// What the block note says, once the command has done its part; channels are those it changed.
void noteBlock(Session& session, const std::vector<int>& channels) {
  // Other plug-ins get no block note.
  if (!session.block) return;
  const BlockStart& start = *session.block;
  // Nothing published needs a word only where --display would have published.
  if (session.publication == Publication::none && session.arguments.command != Command::Set) {
    // In practice this is process on the plug-in that does not publish from audio.
    return;
  }
  // The fourth value holds only when the command publishes and the block is not another user's.
  session.notes.block =
      BlockReport{start.snapshot().universe, start.snapshot().name,
                  startName(start, session.arguments.fromZero),
                  session.publication != Publication::none && !start.snapshot().foreign,
                  start.line(session.publication, channels)};
}

// A DMX Bridge plug-in's channels are its first 512 parameters; the live plug-in's next one is
// its universe, which --universe chooses by its number.
std::optional<Failure> beyondTheChannels(const Session& session, int channel) {
  // With 513 parameters, channel 512 passes and 513 is refused here. Channel 514 passes this check
  // too, and setLevels or playCue then reports it as out of range.
  const bool channelParameter = channel <= static_cast<int>(kChannelCount);
  // One past every parameter is out of range for every plug-in, and said so later.
  if (!session.block || channelParameter || channel > session.plugin.record().numParams) {
    return std::nullopt;
  }
  return Failure{kExitUsage, "channel " + std::to_string(channel) +
                                 " out of range (the plug-in's channels are 1 to 512; --universe "
                                 "N chooses its universe)"};
}

// Makes sure the levels of channels reached the block; fails when they did not in time.
std::optional<Failure> confirmPublication(const Session& session,
                                          const std::vector<int>& channels) {
  // Only levels the command itself changed are waited for. Start levels, as published by params or
  // process, are not confirmed.
  if (!session.block || session.publication != Publication::changedLevels) return std::nullopt;
  const BlockSnapshot& block = session.block->snapshot();
  if (awaitPublication(session.plugin, block.name.c_str(), channels, session.publicationWait)) {
    return std::nullopt;
  }
  const auto seconds = std::chrono::duration<double>(session.publicationWait).count();
  // %g drops needless zeros: 2000 ms prints as 2 and 1500 ms as 1.5. Its six significant digits
  // fit the buffer.
  char wait[16];
  (void)std::snprintf(wait, sizeof wait, "%g", seconds);
  return Failure{kExitFailure, std::string(channels.size() == 1 ? "channel " : "channels ") +
                                   channelList(channels) + " did not reach " + block.name +
                                   " (universe " + std::to_string(block.universe) + ") within " +
                                   wait + " s: another program may be writing the block"};
}

// The channels levels name, ascending and each once.
std::vector<int> channelsOf(const std::vector<ChannelLevel>& levels) {
  // Overlapping ranges merge in the set: levels for 3-5 and 4-6 give 3, 4, 5, 6.
  std::set<int> channels;
  for (const ChannelLevel& level : levels) {
    for (int channel = level.first; channel <= level.last; ++channel) channels.insert(channel);
  }
  return {channels.begin(), channels.end()};
}

// gatherParams asks for the display texts, which is also what makes a DMX Bridge plug-in publish
// its start levels. No channel is changed, so the note gets an empty list.
CommandOutcome runParams(Session& session) {
  Failure failure;
  const auto rows = gatherParams(session.plugin, session.arguments.range, failure);
  if (!rows) return failed(failure);
  noteBlock(session, {});
  return succeeded(formatParams(session.label, *rows, session.arguments.json, session.notes));
}

// Refuses a bad channel before anything is set, then sets, confirms and reports. Checking the last
// channel of a range is enough, as it is the highest. The confirmation comes after setLevels
// because the display requests in there do the publishing; without display it passes at once.
CommandOutcome runSet(Session& session) {
  const Arguments& arguments = session.arguments;
  for (const ChannelLevel& level : arguments.levels) {
    if (const std::optional<Failure> beyond = beyondTheChannels(session, level.last)) {
      return failed(*beyond);
    }
  }
  Failure failure;
  const auto rows = setLevels(session.plugin, arguments.levels, arguments.display, failure);
  if (!rows) return failed(failure);
  const std::vector<int> channels = channelsOf(arguments.levels);
  if (const std::optional<Failure> lost = confirmPublication(session, channels)) {
    return failed(*lost);
  }
  noteBlock(session, channels);
  return succeeded(formatSet(session.label, *rows, arguments.json, session.notes));
}

// Reads and checks the cue before the first level is sent, plays it, then confirms the levels each
// channel ended with. A channel error in the file is a plain failure that names the file's line,
// not a usage error, since the command line itself was fine.
CommandOutcome runPlay(Session& session) {
  const Arguments& arguments = session.arguments;
  std::string error;
  const std::optional<Cue> cue = readCueFile(arguments.cueFile, error);
  if (!cue) return failed({kExitFailure, error});
  if (const CueChange* change = firstChangeAbove(*cue, static_cast<int>(kChannelCount))) {
    if (const std::optional<Failure> beyond = beyondTheChannels(session, change->lastChannel)) {
      return failed(
          {kExitFailure, cue->name + ":" + std::to_string(change->line) + ": " + beyond->message});
    }
  }
  // Must come before the playback starts, so that stop can answer for an interruption during it.
  catchInterruptions();
  const ShouldStop stop = [] { return interruptionCaught(); };
  // A fast cue does not wait at all, but playCue still asks stop before each refresh, so it can be
  // interrupted too.
  const WaitUntil wait = arguments.fast ? WaitUntil([](double) {}) : realTimeWait(stop);
  CuePlayback playback{arguments.refreshRate, arguments.loop, {}};
  if (session.block) {
    // Refers to the block start inside the session, which lives until playCue has returned.
    // Without a block every channel starts at 0.
    playback.startLevel = [&start = *session.block](int channel) { return start.level(channel); };
  }
  Failure failure;
  const std::optional<PlayReport> report =
      playCue(session.plugin, *cue, playback, wait, failure, stop);
  if (!report) return failed(failure);
  // An interrupted cue skips both the confirmation and the block note, and its text goes to stderr
  // with an exit code of its own.
  if (report->interrupted) return {kExitInterrupted, {}, interruptedPlayText(*report)};
  std::vector<int> channels;
  // Holds only channels that were sent a level; a channel whose change had not started yet is not
  // waited for.
  for (const ChannelState& channel : report->channels) channels.push_back(channel.channel);
  if (const std::optional<Failure> lost = confirmPublication(session, channels)) {
    return failed(*lost);
  }
  noteBlock(session, channels);
  return succeeded(formatPlay(session.label, *report, arguments.json, session.notes));
}

// runAudio reports its failure as bare text, so the label is put in front here. The command
// changes no channel itself, hence the empty list for the note.
CommandOutcome runProcess(Session& session) {
  const Arguments& arguments = session.arguments;
  std::string error;
  const std::optional<AudioReport> report =
      runAudio(session.plugin, arguments.frames, arguments.blocks, arguments.sampleRate, error);
  if (!report) return failed({kExitFailure, session.label + ": " + error});
  noteBlock(session, {});
  return succeeded(formatAudio(session.label, *report, arguments.json, session.notes));
}

// Starts a DMX Bridge plug-in's channels at the block's levels; fails when the command must not
// run on this block.
std::optional<Failure> startFromBlock(Session& session, const BlockSnapshot& snapshot) {
  const BridgePlugin* bridge = bridgePluginOf(session.plugin.record());
  // session.block stays empty for any other plug-in, and the command runs without block handling.
  if (bridge == nullptr) return std::nullopt;
  // The block start is stored in the session before it is used, so the reference stays good for as
  // long as the session does.
  const BlockStart& start = session.block.emplace(snapshot, session.arguments.fromZero);
  session.publication = publicationOf(session.arguments, *bridge);
  // Asked before apply, so a refused command leaves the instance's channels untouched.
  if (std::optional<Failure> refusal = start.refusal(session.publication)) return refusal;
  // A display request publishes the instance's image, which must hold the block's levels by
  // then; an audio callback publishes every level as it is.
  const bool throughDisplays =
      session.publication != Publication::none && session.arguments.command != Command::Process;
  start.apply(session.plugin, throughDisplays);
  return std::nullopt;
}

}  // namespace

// The clock starts at this call, not at the first wait, so make it right before playing. stop is
// copied into the result, which may therefore outlive the argument.
WaitUntil realTimeWait(const ShouldStop& stop) {
  // Slept in short slices, so that an interruption stops even a slow refresh rate at once.
  static constexpr std::chrono::milliseconds kSlice{20};
  const auto start = std::chrono::steady_clock::now();
  return [start, stop](double msFromStart) {
    // The deadline is counted from the common start and not from the last wait, so a refresh that
    // runs late does not delay the ones after it.
    const auto until = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double, std::milli>(msFromStart));
    while (!stop()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return;
      // Sleeps to the deadline or for one slice, whichever ends first: a wait of 50 ms wakes after
      // about 20, 40 and 50 ms and asks stop each time. A deadline already past returns without
      // sleeping.
      std::this_thread::sleep_until(std::min(until, now + kSlice));
    }
  };
}

// Combines fields read straight from the record with answers the plug-in gives through its
// dispatcher. It sets no parameter and asks for no display text, so info can run without a session
// or a block.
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

// Users count parameters from 1 and the plug-in from 0, so number 1 is read at index 0. The whole
// range is checked before the first row is read.
std::optional<std::vector<ParamRow>> gatherParams(const HostedPlugin& plugin,
                                                  const std::optional<ChannelRange>& range,
                                                  Failure& failure) {
  const VstInt32 parameters = plugin.record().numParams;
  const ChannelRange wanted = range.value_or(ChannelRange{1, parameters});
  std::vector<ParamRow> rows;
  // Listing a plug-in without parameters succeeds with no rows, whereas an explicit range on it
  // fails in the next check.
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

// Works in three passes: check all, set all, then read all. Because reading comes last, the first
// display request already sees every new level. If channel 1 is given 0.5 and then 0.7, two rows
// come back with those requested levels, but both read back the value left by 0.7.
std::optional<std::vector<SetRow>> setLevels(const HostedPlugin& plugin,
                                             const std::vector<ChannelLevel>& levels, bool display,
                                             Failure& failure) {
  const VstInt32 parameters = plugin.record().numParams;
  for (const ChannelLevel& level : levels) {
    if (level.last > parameters) {
      failure = {kExitUsage, outOfRange("channel", level.last, parameters)};
      return std::nullopt;
    }
  }
  for (const ChannelLevel& level : levels) {
    for (int channel = level.first; channel <= level.last; ++channel) {
      plugin.setParameter(channel - 1, level.level);
    }
  }
  std::vector<SetRow> rows;
  for (const ChannelLevel& level : levels) {
    for (int channel = level.first; channel <= level.last; ++channel) {
      const VstInt32 index = channel - 1;
      // Keeps the requested level beside the one the plug-in reports, which may differ.
      SetRow row{channel, level.level, plugin.getParameter(index), std::nullopt};
      if (display) row.display = plugin.text(effGetParamDisplay, index);
      rows.push_back(row);
    }
  }
  return rows;
}

// Runs the cue round by round: a fresh timeline says what to send at each refresh, wait sets the
// pace, and last remembers every channel's latest level and display text for the next round and
// the report.
std::optional<PlayReport> playCue(const HostedPlugin& plugin, const Cue& cue,
                                  const CuePlayback& playback, const WaitUntil& wait,
                                  Failure& failure, const ShouldStop& stop) {
  const VstInt32 parameters = plugin.record().numParams;
  // Checked before the first wait, so a cue that does not fit the plug-in sets nothing.
  if (const CueChange* change = firstChangeAbove(cue, parameters)) {
    failure = {kExitFailure, cue.name + ":" + std::to_string(change->line) + ": " +
                                 outOfRange("channel", change->lastChannel, parameters)};
    return std::nullopt;
  }
  PlayReport report;
  report.cue = cue.name;
  report.changes = cue.changes.size();
  report.refreshRate = playback.refreshRate;
  report.looped = playback.loop;
  // Ordered by channel number, which also gives the report its ascending order.
  std::map<int, ChannelState> last;
  // Each round starts where the one before it left every channel.
  const CueTimeline::StartLevel startLevel = [&](int channel) {
    // A channel sent in an earlier round continues from that level; one not sent yet falls back to
    // the playback's start level, or 0.
    if (const auto found = last.find(channel); found != last.end()) return found->second.level;
    return playback.startLevel ? playback.startLevel(channel) : 0.0F;
  };
  // Refreshes go on at the same pace from one round into the next.
  const double periodMs = 1000.0 / playback.refreshRate;
  // At 44 refreshes a second, a cue of 1000 ms has 45 refreshes per round. The second round then
  // begins at refresh 45, about 1022.7 ms from the start, one period after the last refresh of the
  // first.
  std::uint64_t before = 0;  // refreshes of the rounds before this one
  for (std::uint64_t round = 1;; ++round) {
    // Built anew each round, as a timeline remembers what it has sent. The constructor asks for
    // the start levels at once, before this round's sends alter last.
    CueTimeline timeline(cue, playback.refreshRate, startLevel);
    report.refreshes = timeline.refreshCount();
    // A timeline has at least one refresh, so the subtraction cannot wrap.
    report.durationMs = timeline.refreshTimeMs(timeline.refreshCount() - 1);
    for (std::uint64_t k = 0; k < timeline.refreshCount(); ++k) {
      wait(static_cast<double>(before + k) * periodMs);
      // Asked after the wait because wait may have returned early. The refresh is then neither
      // sent nor counted.
      if (stop()) {
        report.interrupted = true;
        break;
      }
      report.rounds = round;
      report.refreshesPlayed = before + k + 1;
      report.stoppedAtMs = timeline.refreshTimeMs(k);
      for (const CueTimeline::Send& send : timeline.sendsAt(k)) {
        // Set first, then ask for the display text: that request makes a DMX Bridge plug-in
        // publish, so the other order would publish the old level.
        plugin.setParameter(send.channel - 1, send.level);
        last[send.channel] = {send.channel, send.level,
                              plugin.text(effGetParamDisplay, send.channel - 1)};
        ++report.sends;
      }
    }
    before += timeline.refreshCount();
    if (report.interrupted || !playback.loop) break;
  }
  for (const auto& [channel, state] : last) report.channels.push_back(state);
  return report;
}

// Answers info before a session exists, so that command never touches the block. For the others a
// failed universe choice or a refused block ends the run before the sub-command starts.
CommandOutcome runOnPlugin(const Arguments& arguments, const HostedPlugin& plugin,
                           const std::string& label, const BlockSnapshot* block,
                           std::chrono::milliseconds publicationWait) {
  if (arguments.command == Command::Info) {
    return succeeded(formatInfo(gatherInfo(plugin, label), arguments.json));
  }
  Session session{arguments, plugin, label, std::nullopt, Publication::none, publicationWait, {}};
  Failure failure;
  // Done before the start levels are applied, so that they go to an instance already told its
  // universe.
  if (arguments.universe) {
    session.notes.universe = chooseUniverse(plugin, *arguments.universe, label, failure);
    if (!session.notes.universe) return failed(failure);
  }
  if (block != nullptr) {
    if (const std::optional<Failure> refusal = startFromBlock(session, *block)) {
      return failed(*refusal);
    }
  }
  switch (arguments.command) {
    case Command::Info: break;
    case Command::Params: return runParams(session);
    case Command::Set: return runSet(session);
    case Command::Play: return runPlay(session);
    case Command::Process: return runProcess(session);
  }
  return succeeded({});
}

CommandOutcome runCommand(const Arguments& arguments) {
  OfflineHostSettings settings;
  settings.sampleRate = arguments.sampleRate;
  // Only process takes its block size from the arguments; the other commands keep the default of
  // the settings.
  if (arguments.command == Command::Process) settings.blockSize = arguments.frames;
  // The trace goes to stderr, which leaves stdout to the report.
  settings.trace = arguments.trace ? stderr : nullptr;
  configureOfflineHost(settings);
  std::string error;
  const std::optional<std::string> path =
      locatePlugin(arguments.plugin, pluginFolders(&processEnvironment), error);
  if (!path) return failed({kExitFailure, error});
  // Looked at before the instance exists, which may make the block: a block made just now holds
  // no levels of anybody's.
  std::optional<BlockSnapshot> block;
  if (arguments.command != Command::Info) {
    // Without a chosen universe, the block of the first one is looked at.
    const unsigned universe = arguments.universe.value_or(kFirstUniverse);
    block = lookAtBlock(universe, universeBlockName(universe));
  }
  HostedPlugin plugin = HostedPlugin::load(*path, error);
  if (!plugin) return failed({kExitFailure, error});
  // The outcome is kept in a local so that the plug-in can be closed before it is returned,
  // whether the command succeeded or failed.
  CommandOutcome outcome = runOnPlugin(arguments, plugin, *path, block ? &*block : nullptr);
  plugin.close();
  return outcome;
}

// Parsing ends in one of three ways: arguments to run, a text to print with exit code 0, or an
// error that becomes a usage failure with a hint to the help.
CommandOutcome runPlughost(const std::vector<std::string_view>& args) {
  const ParsedArguments parsed = parseArguments(args);
  if (!parsed.arguments) {
    if (parsed.error.empty()) return succeeded(parsed.output);
    return {kExitUsage, {}, parsed.error + " (try plughost --help)"};
  }
  return runCommand(*parsed.arguments);
}

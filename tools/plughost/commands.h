#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/plughost/arguments.h"
#include "tools/plughost/block_levels.h"
#include "tools/plughost/cue.h"
#include "tools/plughost/cue_timeline.h"
#include "tools/plughost/failure.h"
#include "tools/plughost/hosted_plugin.h"
#include "tools/plughost/reports.h"

// The sub-commands of plughost, as functions that a test can call without a process.

struct CommandOutcome {
  int exitCode = 0;
  std::string output;  // for stdout
  std::string error;   // one line for stderr, set when exitCode is not 0
};

// Waits until the given time, in ms after the start of a cue.
using WaitUntil = std::function<void(double msFromStart)>;

// Answers true when a cue must stop before its next refresh.
using ShouldStop = std::function<bool()>;

// A WaitUntil on the steady clock, counting from the moment it is made; it returns early once
// stop answers true.
WaitUntil realTimeWait(const ShouldStop& stop);

InfoReport gatherInfo(const HostedPlugin& plugin, const std::string& label);

// The rows of range (every parameter when it is empty); fails when the range leaves the
// plug-in's parameters.
std::optional<std::vector<ParamRow>> gatherParams(const HostedPlugin& plugin,
                                                  const std::optional<ChannelRange>& range,
                                                  Failure& failure);

// Sets every level in order and, with display, asks for each channel's display text afterwards;
// a row per channel, ranges spelt out. Checks every channel against the plug-in's parameters
// before it sets any.
std::optional<std::vector<SetRow>> setLevels(const HostedPlugin& plugin,
                                             const std::vector<ChannelLevel>& levels, bool display,
                                             Failure& failure);

// How a cue is played.
struct CuePlayback {
  int refreshRate = 44;  // refreshes a second
  bool loop = false;     // again and again, until stop answers true
  // The level each channel starts the cue at; 0 without it. Every later round starts from the
  // levels the round before ended with.
  CueTimeline::StartLevel startLevel;
};

// Plays cue, waiting for each refresh with wait: every level sent is set and then its display
// text asked for. When stop answers true after a wait, the cue ends there and the report says
// where it stopped.
std::optional<PlayReport> playCue(
    const HostedPlugin& plugin, const Cue& cue, const CuePlayback& playback, const WaitUntil& wait,
    Failure& failure, const ShouldStop& stop = [] { return false; });

// How long a command waits for a publication to show in the block: a plug-in that has just
// changed universe maps the new block from another thread, within about a second.
inline constexpr std::chrono::milliseconds kPublicationWait{2000};

// Runs a parsed command on an instance already created; label names the plug-in in output.
// block is what the universe's block held before the instance was made (null: not looked at);
// for a plug-in of DMX Bridge the channels start there, and the report says what became of it.
CommandOutcome runOnPlugin(const Arguments& arguments, const HostedPlugin& plugin,
                           const std::string& label, const BlockSnapshot* block = nullptr,
                           std::chrono::milliseconds publicationWait = kPublicationWait);

// Runs a parsed command from start to end: configures the host, finds and loads the plug-in
// (after a look at the block of the universe it publishes into), runs the command and closes the
// plug-in.
CommandOutcome runCommand(const Arguments& arguments);

// The whole program: arguments without the program name in, exit code and texts out.
CommandOutcome runPlughost(const std::vector<std::string_view>& args);

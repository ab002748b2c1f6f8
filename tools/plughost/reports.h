#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/aeffect.h"
#include "tools/plughost/audio_run.h"

// What each command found, before it is printed as text or JSON.

struct InfoReport {
  std::string plugin;
  VstInt32 magic = 0;
  VstInt32 uniqueId = 0;
  VstInt32 version = 0;
  VstIntPtr vstVersion = 0;
  VstInt32 inputs = 0;
  VstInt32 outputs = 0;
  VstInt32 flags = 0;
  VstInt32 programs = 0;
  VstInt32 parameters = 0;
  VstInt32 initialDelay = 0;
  VstIntPtr category = 0;
  std::string programName;
  std::string effectName;
  std::string vendor;
  std::string product;
};

struct ParamRow {
  VstInt32 index = 0;  // the record's parameter index; the user-facing number is index + 1
  std::string name;
  std::string label;
  float value = 0.0F;
  std::string display;
};

struct SetRow {
  int channel = 1;
  float level = 0.0F;     // what was set
  float readBack = 0.0F;  // what the plug-in answers afterwards
  std::optional<std::string> display;
};

struct ChannelState {
  int channel = 1;
  float level = 0.0F;
  std::string display;
};

struct PlayReport {
  std::string cue;
  std::size_t changes = 0;  // lines of the cue
  int refreshRate = 0;
  std::uint64_t refreshes = 0;
  std::uint64_t sends = 0;             // level changes sent, each followed by a display request
  double durationMs = 0.0;             // of the cue, at the last refresh
  std::vector<ChannelState> channels;  // every channel the cue touched, at the end
  bool interrupted = false;            // stopped before its end
  std::uint64_t refreshesPlayed = 0;   // all of them, unless interrupted
  double stoppedAtMs = 0.0;            // the time of the last refresh played
};

// The four characters of a 32-bit identifier, most significant byte first; bytes that are not
// printable ASCII show as '.'.
std::string fourCharacters(VstInt32 value);

// Interface names of the set bits of the record's flags; unknown bits as hexadecimal numbers.
std::vector<std::string> flagNames(VstInt32 flags);

// The name of a plug-in category, or an empty text for numbers without a known name.
std::string categoryName(VstIntPtr category);

std::string formatInfo(const InfoReport& report, bool json);
std::string formatParams(const std::string& plugin, const std::vector<ParamRow>& rows, bool json);
std::string formatSet(const std::string& plugin, const std::vector<SetRow>& rows, bool json);
std::string formatPlay(const std::string& plugin, const PlayReport& report, bool json);
// The one line that says where an interrupted cue stopped.
std::string interruptedPlayText(const PlayReport& report);
std::string formatAudio(const std::string& plugin, const AudioReport& report, bool json);

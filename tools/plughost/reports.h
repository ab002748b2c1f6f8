#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/aeffect.h"
#include "tools/plughost/audio_run.h"
#include "tools/plughost/universe_choice.h"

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

// What became of a DMX Bridge plug-in's block: where its channels started and whether the
// command published, with the one line that says it.
struct BlockReport {
  unsigned universe = 1;
  std::string name;
  std::string start;  // "block", "zero", "new" (no block existed) or "unreadable"
  bool published = false;
  std::string line;
};

// What plughost says beside a command's own report.
struct RunNotes {
  std::optional<UniverseChoice> universe;  // chosen with --universe
  std::optional<BlockReport> block;        // for a plug-in of DMX Bridge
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
  bool looped = false;                 // played again and again
  std::uint64_t rounds = 1;            // rounds begun
  std::uint64_t refreshesPlayed = 0;   // in every round, all of them unless interrupted
  double stoppedAtMs = 0.0;            // the time of the last refresh played, in its round
};

// The four characters of a 32-bit identifier, most significant byte first; bytes that are not
// printable ASCII show as '.'.
std::string fourCharacters(VstInt32 value);

// Interface names of the set bits of the record's flags; unknown bits as hexadecimal numbers.
std::vector<std::string> flagNames(VstInt32 flags);

// The name of a plug-in category, or an empty text for numbers without a known name.
std::string categoryName(VstIntPtr category);

// Each report as aligned text, the notes' lines after it, or as one JSON document that holds
// the notes as members "universe" and "block".
std::string formatInfo(const InfoReport& report, bool json);
std::string formatParams(const std::string& plugin, const std::vector<ParamRow>& rows, bool json,
                         const RunNotes& notes = {});
std::string formatSet(const std::string& plugin, const std::vector<SetRow>& rows, bool json,
                      const RunNotes& notes = {});
std::string formatPlay(const std::string& plugin, const PlayReport& report, bool json,
                       const RunNotes& notes = {});
// The one line that says where an interrupted cue stopped.
std::string interruptedPlayText(const PlayReport& report);
std::string formatAudio(const std::string& plugin, const AudioReport& report, bool json,
                        const RunNotes& notes = {});

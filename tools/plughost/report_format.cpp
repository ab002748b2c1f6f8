/*
 * Turns the results of the plughost commands into what is printed, as aligned text or as a JSON
 * document, picked by the json argument. The text branches fill a TextTable and put a summary
 * sentence before it where the command has one; the JSON branches fill an ordered document, so
 * members come out in the order written here. Notes about the universe and the block go in last,
 * through withNotes or addNotes. Nothing here keeps state between calls, so the formatters can be
 * called in any order.
 */
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "host/effect_flags.h"
#include "tools/common/json_number.h"
#include "tools/plughost/reports.h"
#include "tools/plughost/text_output.h"

namespace {

struct NamedFlag {
  VstInt32 bit;
  const char* name;
};

// The order here is the order in which flagNames lists the names. A bit without an entry is still
// reported, as a hexadecimal number.
constexpr std::array kFlagNames = {
    NamedFlag{effFlagsHasEditor, "effFlagsHasEditor"},
    NamedFlag{effFlagsHasClip, "effFlagsHasClip"},
    NamedFlag{effFlagsHasVu, "effFlagsHasVu"},
    NamedFlag{effFlagsCanMono, "effFlagsCanMono"},
    NamedFlag{effFlagsCanReplacing, "effFlagsCanReplacing"},
    NamedFlag{effFlagsProgramChunks, "effFlagsProgramChunks"},
    NamedFlag{effFlagsIsSynth, "effFlagsIsSynth"},
    NamedFlag{effFlagsNoSoundInStop, "effFlagsNoSoundInStop"},
    NamedFlag{effFlagsExtIsAsync, "effFlagsExtIsAsync"},
    NamedFlag{effFlagsExtHasBuffer, "effFlagsExtHasBuffer"},
};

// A plug-in's text in plain output: quoted, so leading and trailing blanks stay visible.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The four characters of an identifier between single quotes: 'RUK+'. Built by appending, as
// GCC 12 warns wrongly (-Wrestrict) about a literal added to a returned string at -O2.
std::string characterQuoted(VstInt32 value) {
  // The count-and-character constructor makes a string of one quote. append returns text itself,
  // so the closing quote lands on the same string.
  std::string text(1, '\'');
  text.append(fourCharacters(value)).push_back('\'');
  return text;
}

// No words give an empty text, which infoText relies on to leave out the blank after the flags
// number.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// One decimal, with a point whatever the locale: 1234.56 becomes "1234.6". to_chars writes no
// terminating null, so the string has to end at result.ptr.
std::string millisecondsText(double ms) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, ms, std::chars_format::fixed, 1);
  return {text, result.ptr};
}

using Json = nlohmann::ordered_json;

// A plug-in's text as a JSON string.
Json jsonText(const std::string& value) { return utf8Text(value); }

// The document on one line with a final newline.
std::string finished(const Json& document) { return document.dump() + "\n"; }

// "1 change", "2 changes".
std::string counted(std::uint64_t count, const char* one, const char* many) {
  // Zero takes the plural: "0 changes".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The notes' members of a JSON document.
void addNotes(Json& document, const RunNotes& notes) {
  // A note that is not set adds no member, so a reader of the JSON must expect "universe" and
  // "block" to be absent.
  if (notes.universe) {
    const UniverseChoice& choice = *notes.universe;
    // "parameter" is the number users see, counted from 1, while "index" is the same parameter
    // counted from 0.
    document["universe"] = {{"number", choice.universe},
                            {"parameter", std::int64_t{choice.index} + 1},
                            {"index", choice.index},
                            {"value", jsonNumber(choice.value)}};
  }
  if (notes.block) {
    const BlockReport& block = *notes.block;
    document["block"] = {{"name", block.name},
                         {"universe", block.universe},
                         {"start", block.start},
                         {"published", block.published},
                         {"line", block.line}};
  }
}

// The notes' lines after a text report.
std::string withNotes(std::string text, const RunNotes& notes) {
  // The universe line comes before the block line. Parameter numbers count from 1 here too, so
  // index 512 is printed as parameter 513.
  if (notes.universe) {
    text += "universe " + std::to_string(notes.universe->universe) + " chosen: parameter " +
            std::to_string(notes.universe->index + 1) + " (Universe) at " +
            floatText(notes.universe->value) + "\n";
  }
  // The text report shows just the prepared sentence; the separate fields of the block appear only
  // in the JSON.
  if (notes.block) text += notes.block->line + "\n";
  return text;
}

struct NamedCategory {
  VstIntPtr category;
  const char* name;
};

// A category without an entry gets an empty name from categoryName, and the reports then show its
// number alone or with an empty "categoryName".
constexpr std::array kCategoryNames = {
    NamedCategory{kPlugCategUnknown, "unknown"},
    NamedCategory{kPlugCategEffect, "effect"},
    NamedCategory{kPlugCategSynth, "synth"},
    NamedCategory{kPlugCategAnalysis, "analysis"},
    NamedCategory{kPlugCategMastering, "mastering"},
    NamedCategory{kPlugCategSpacializer, "spacializer"},
    NamedCategory{kPlugCategRoomFx, "roomFx"},
    NamedCategory{kPlugCategSurroundFx, "surroundFx"},
    NamedCategory{kPlugCategRestoration, "restoration"},
    NamedCategory{kPlugCategOfflineProcess, "offlineProcess"},
    NamedCategory{kPlugCategShell, "shell"},
    NamedCategory{kPlugCategGenerator, "generator"},
};

std::string infoJson(const InfoReport& r) {
  // Starting from an explicit array makes a plug-in without flags print [] instead of null.
  Json names = Json::array();
  for (const std::string& name : flagNames(r.flags)) names.push_back(name);
  // The strings read from the plug-in go through jsonText because dump() throws on bytes that are
  // not valid UTF-8. The two identifiers need no such step: fourCharacters returns printable
  // ASCII.
  return finished(Json{{"plugin", jsonText(r.plugin)},
                       {"magic", hex32(r.magic)},
                       {"magicText", fourCharacters(r.magic)},
                       {"uniqueId", fourCharacters(r.uniqueId)},
                       {"uniqueIdHex", hex32(r.uniqueId)},
                       {"version", r.version},
                       {"vstVersion", static_cast<std::int64_t>(r.vstVersion)},
                       {"inputs", r.inputs},
                       {"outputs", r.outputs},
                       {"flags", {{"value", r.flags}, {"names", names}}},
                       {"programs", r.programs},
                       {"parameters", r.parameters},
                       {"initialDelay", r.initialDelay},
                       {"programName", jsonText(r.programName)},
                       {"category", static_cast<std::int64_t>(r.category)},
                       {"categoryName", categoryName(r.category)},
                       {"effectName", jsonText(r.effectName)},
                       {"vendor", jsonText(r.vendor)},
                       {"product", jsonText(r.product)}});
}

std::string infoText(const InfoReport& r) {
  // Two left-aligned columns, label and value. Numbers stay left-aligned too, since they share the
  // column with quoted strings.
  TextTable table({false, false});
  const auto number = [](auto value) { return std::to_string(value); };
  table.add({"plug-in", r.plugin});
  table.add({"magic", hex32(r.magic) + " " + characterQuoted(r.magic)});
  table.add({"unique ID", characterQuoted(r.uniqueId) + " " + hex32(r.uniqueId)});
  table.add({"version", number(r.version)});
  table.add({"VST version", number(r.vstVersion)});
  table.add({"inputs", number(r.inputs)});
  table.add({"outputs", number(r.outputs)});
  const std::string names = joined(flagNames(r.flags));
  // The raw number comes first, so nothing is lost when names are unknown; flags of 0 print as "0"
  // without a trailing blank.
  table.add({"flags", number(r.flags) + (names.empty() ? "" : " " + names)});
  table.add({"programs", number(r.programs)});
  table.add({"parameters", number(r.parameters)});
  table.add({"initial delay", number(r.initialDelay)});
  table.add({"program name", quoted(r.programName)});
  const std::string category = categoryName(r.category);
  table.add({"category", number(r.category) + (category.empty() ? "" : " " + category)});
  table.add({"effect name", quoted(r.effectName)});
  table.add({"vendor", quoted(r.vendor)});
  table.add({"product", quoted(r.product)});
  return table.render();
}

}  // namespace

// Takes the bytes from the top down. For 0x52554B2B the shifts 24, 16, 8 and 0 yield 0x52, 0x55,
// 0x4B and 0x2B, which read "RUK+". The cast to unsigned keeps the sign bit of a negative value
// from being copied down by the shift.
std::string fourCharacters(VstInt32 value) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> shift);
    // 0x7F is the DEL control character, so the printable range ends just below it.
    text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
  }
  return text;
}

// Works in two passes over the same bits: the first names the known flags and clears them from
// rest, the second reports what is left. Clearing is what keeps a named bit from appearing a
// second time as a number.
std::vector<std::string> flagNames(VstInt32 flags) {
  std::vector<std::string> names;
  auto rest = static_cast<std::uint32_t>(flags);
  for (const NamedFlag& flag : kFlagNames) {
    const auto bit = static_cast<std::uint32_t>(flag.bit);
    if ((rest & bit) == 0) continue;
    names.emplace_back(flag.name);
    rest &= ~bit;
  }
  // Shifting the top bit out of the 32-bit value leaves 0, which ends the loop after bit 31. A
  // leftover 0x80000005 gives "0x00000001", "0x00000004" and "0x80000000", lowest bit first.
  for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
    if ((rest & bit) != 0) names.push_back(hex32(static_cast<std::int32_t>(bit)));
  }
  return names;
}

std::string categoryName(VstIntPtr category) {
  for (const NamedCategory& named : kCategoryNames) {
    if (named.category == category) return named.name;
  }
  return {};
}

// Takes no notes, unlike the other formatters.
std::string formatInfo(const InfoReport& report, bool json) {
  return json ? infoJson(report) : infoText(report);
}

// Lists one row per parameter in the order of rows. An empty list still gives a complete result:
// an empty array in JSON, the header line in text.
std::string formatParams(const std::string& plugin, const std::vector<ParamRow>& rows, bool json,
                         const RunNotes& notes) {
  if (json) {
    Json parameters = Json::array();
    for (const ParamRow& row : rows) {
      // The index is widened to 64 bits before 1 is added, so the largest 32-bit index cannot
      // overflow.
      parameters.push_back({{"number", std::int64_t{row.index} + 1},
                            {"index", row.index},
                            {"name", jsonText(row.name)},
                            {"label", jsonText(row.label)},
                            {"value", jsonNumber(row.value)},
                            {"display", jsonText(row.display)}});
    }
    // A braced list whose elements are all pairs starting with a string becomes a JSON object. An
    // element of another shape would turn the whole document into an array.
    Json document = {{"plugin", jsonText(plugin)}, {"parameters", parameters}};
    addNotes(document, notes);
    return finished(document);
  }
  // The flags are per column, true for right-aligned; they must stay in step with the header cells
  // below.
  TextTable table({true, true, false, false, true, false});
  table.add({"#", "index", "name", "label", "value", "display"});
  for (const ParamRow& row : rows) {
    table.add({std::to_string(row.index + 1), std::to_string(row.index), quoted(row.name),
               quoted(row.label), floatText(row.value), quoted(row.display)});
  }
  return withNotes(table.render(), notes);
}

// Puts the level that was asked for beside the value read back, so a plug-in that rounds or
// ignores a level can be spotted. Channels count from 1 and indexes from 0: channel 1 is index 0.
std::string formatSet(const std::string& plugin, const std::vector<SetRow>& rows, bool json,
                      const RunNotes& notes) {
  if (json) {
    Json set = Json::array();
    for (const SetRow& row : rows) {
      Json entry = {{"channel", row.channel},
                    {"index", row.channel - 1},
                    {"level", jsonNumber(row.level)},
                    {"value", jsonNumber(row.readBack)}};
      // Without a display text the member is left out rather than written as null or an empty
      // string.
      if (row.display) entry["display"] = jsonText(*row.display);
      set.push_back(entry);
    }
    Json document = {{"plugin", jsonText(plugin)}, {"set", set}};
    addNotes(document, notes);
    return finished(document);
  }
  // The first row alone decides whether the heading has a display column, while the rows below add
  // their own cell. The rows must therefore agree, or cells would stand under no heading.
  const bool display = !rows.empty() && rows.front().display.has_value();
  TextTable table({true, true, true, true, false});
  std::vector<std::string> header = {"channel", "index", "level", "value"};
  if (display) header.emplace_back("display");
  table.add(header);
  for (const SetRow& row : rows) {
    std::vector<std::string> cells = {std::to_string(row.channel), std::to_string(row.channel - 1),
                                      floatText(row.level), floatText(row.readBack)};
    if (row.display) cells.push_back(quoted(*row.display));
    table.add(cells);
  }
  return withNotes(table.render(), notes);
}

// The text form leads with a sentence of totals and follows it with the final state of the
// channels; the JSON form holds the same facts as separate members. Where an interrupted cue
// stopped is told by interruptedPlayText, not here.
std::string formatPlay(const std::string& plugin, const PlayReport& report, bool json,
                       const RunNotes& notes) {
  if (json) {
    Json channels = Json::array();
    for (const ChannelState& channel : report.channels) {
      channels.push_back({{"channel", channel.channel},
                          {"level", jsonNumber(channel.level)},
                          {"display", jsonText(channel.display)}});
    }
    Json document = {{"plugin", jsonText(plugin)},
                     {"cue", jsonText(report.cue)},
                     {"changes", report.changes},
                     {"refreshRate", report.refreshRate},
                     {"refreshes", report.refreshes},
                     {"sends", report.sends},
                     {"durationMs", jsonNumber(static_cast<float>(report.durationMs))},
                     {"channels", channels}};
    addNotes(document, notes);
    return finished(document);
  }
  // With one change, 250 ms, 11 refreshes at 40 Hz and 3 sends, a cue "intro" reads "played intro:
  // 1 change over 250.0 ms, 11 refreshes at 40 Hz, 3 levels sent with display requests".
  std::string text = "played " + report.cue + ": " + counted(report.changes, "change", "changes") +
                     " over " + millisecondsText(report.durationMs) + " ms, " +
                     counted(report.refreshes, "refresh", "refreshes") + " at " +
                     std::to_string(report.refreshRate) + " Hz, " +
                     counted(report.sends, "level", "levels") + " sent with display requests\n";
  TextTable table({true, true, false});
  table.add({"channel", "level", "display"});
  for (const ChannelState& channel : report.channels) {
    table.add({std::to_string(channel.channel), floatText(channel.level), quoted(channel.display)});
  }
  return withNotes(text + table.render(), notes);
}

// Reports one run per audio callback. In JSON a callback that was not offered still has the full
// set of members, so readers should look at "offered" before they use the counts.
std::string formatAudio(const std::string& plugin, const AudioReport& report, bool json,
                        const RunNotes& notes) {
  if (json) {
    Json runs = Json::array();
    for (const CallbackRun& run : report.runs) {
      runs.push_back({{"callback", run.callback},
                      {"offered", run.offered},
                      {"touched", run.touched()},
                      {"changedSamples", run.changedSamples},
                      {"totalSamples", run.totalSamples},
                      {"peak", jsonNumber(run.peak)},
                      {"nonFinite", run.nonFinite}});
    }
    Json document = {{"plugin", jsonText(plugin)},
                     {"inputs", report.inputs},
                     {"outputs", report.outputs},
                     {"frames", report.frames},
                     {"blocks", report.blocks},
                     {"sampleRate", report.sampleRate},
                     {"runs", runs}};
    addNotes(document, notes);
    return finished(document);
  }
  std::string text = std::to_string(report.blocks) + " blocks of " + std::to_string(report.frames) +
                     " frames at " + std::to_string(report.sampleRate) + " Hz; inputs " +
                     std::to_string(report.inputs) + " (a 440 Hz sine), outputs " +
                     std::to_string(report.outputs) + "\n";
  TextTable table({false, false, false, true, false});
  table.add({"callback", "offered", "outputs", "changed samples", "peak"});
  for (const CallbackRun& run : report.runs) {
    // A short row is enough: the table leaves the missing cells blank, which keeps unused counts
    // from looking like measurements.
    if (!run.offered) {
      table.add({run.callback, "no"});
      continue;
    }
    // The order of the tests matters: untouched outputs are reported as such whatever nonFinite
    // says, and a non-finite sample takes precedence over plain "touched".
    const std::string state = !run.touched()  ? "untouched"
                              : run.nonFinite ? "touched, not finite"
                                              : "touched";
    table.add({run.callback, "yes", state,
               std::to_string(run.changedSamples) + " of " + std::to_string(run.totalSamples),
               floatText(run.peak)});
  }
  return withNotes(text + table.render(), notes);
}

// Returns the sentence without a newline, so the caller has to end the line.
std::string interruptedPlayText(const PlayReport& report) {
  const std::string keeps = ": the block keeps the levels sent until then";
  // refreshesPlayed runs on across rounds and can exceed the refreshes of one round, so a looped
  // cue gets the round number and no "of" total. Two full rounds of 11 refreshes and 5 more read
  // "round 3 ... after 27 refreshes".
  if (report.looped) {
    return "interrupted at " + millisecondsText(report.stoppedAtMs) + " ms of round " +
           std::to_string(report.rounds) + " of " + report.cue + " (" +
           millisecondsText(report.durationMs) + " ms), after " +
           counted(report.refreshesPlayed, "refresh", "refreshes") + keeps;
  }
  // A single pass can be set against the whole cue: "after 5 refreshes of 11".
  return "interrupted at " + millisecondsText(report.stoppedAtMs) + " ms of " + report.cue + " (" +
         millisecondsText(report.durationMs) + " ms), after " +
         counted(report.refreshesPlayed, "refresh", "refreshes") + " of " +
         std::to_string(report.refreshes) + keeps;
}

#include <array>
#include <charconv>

#include "host/effect_flags.h"
#include "tools/plughost/reports.h"
#include "tools/plughost/text_output.h"

namespace {

struct NamedFlag {
  VstInt32 bit;
  const char* name;
};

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
  std::string text(1, '\'');
  text.append(fourCharacters(value)).push_back('\'');
  return text;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

std::string millisecondsText(double ms) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, ms, std::chars_format::fixed, 1);
  return {text, result.ptr};
}

void writeFlags(JsonWriter& json, VstInt32 flags) {
  json.key("flags").beginObject().key("value").number(std::int64_t{flags});
  json.key("names").beginArray();
  for (const std::string& name : flagNames(flags)) json.text(name);
  json.endArray().endObject();
}

std::string infoJson(const InfoReport& r) {
  JsonWriter json;
  json.beginObject();
  json.key("plugin").text(r.plugin);
  json.key("magic").text(hex32(r.magic));
  json.key("magicText").text(fourCharacters(r.magic));
  json.key("uniqueId").text(fourCharacters(r.uniqueId));
  json.key("uniqueIdHex").text(hex32(r.uniqueId));
  json.key("version").number(std::int64_t{r.version});
  json.key("vstVersion").number(std::int64_t{r.vstVersion});
  json.key("inputs").number(std::int64_t{r.inputs});
  json.key("outputs").number(std::int64_t{r.outputs});
  writeFlags(json, r.flags);
  json.key("programs").number(std::int64_t{r.programs});
  json.key("parameters").number(std::int64_t{r.parameters});
  json.key("initialDelay").number(std::int64_t{r.initialDelay});
  json.key("programName").text(r.programName);
  json.key("category").number(std::int64_t{r.category});
  json.key("categoryName").text(categoryName(r.category));
  json.key("effectName").text(r.effectName);
  json.key("vendor").text(r.vendor);
  json.key("product").text(r.product);
  return json.endObject().finish();
}

std::string infoText(const InfoReport& r) {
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

std::string fourCharacters(VstInt32 value) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> shift);
    text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
  }
  return text;
}

std::vector<std::string> flagNames(VstInt32 flags) {
  std::vector<std::string> names;
  auto rest = static_cast<std::uint32_t>(flags);
  for (const NamedFlag& flag : kFlagNames) {
    const auto bit = static_cast<std::uint32_t>(flag.bit);
    if ((rest & bit) == 0) continue;
    names.emplace_back(flag.name);
    rest &= ~bit;
  }
  for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
    if ((rest & bit) != 0) names.push_back(hex32(static_cast<std::int32_t>(bit)));
  }
  return names;
}

std::string categoryName(VstIntPtr category) {
  switch (category) {
    case kPlugCategUnknown: return "unknown";
    case kPlugCategSynth: return "synth";
    default: return {};
  }
}

std::string formatInfo(const InfoReport& report, bool json) {
  return json ? infoJson(report) : infoText(report);
}

std::string formatParams(const std::string& plugin, const std::vector<ParamRow>& rows, bool json) {
  if (json) {
    JsonWriter out;
    out.beginObject().key("plugin").text(plugin).key("parameters").beginArray();
    for (const ParamRow& row : rows) {
      out.beginObject();
      out.key("number").number(std::int64_t{row.index} + 1);
      out.key("index").number(std::int64_t{row.index});
      out.key("name").text(row.name);
      out.key("label").text(row.label);
      out.key("value").number(row.value);
      out.key("display").text(row.display);
      out.endObject();
    }
    return out.endArray().endObject().finish();
  }
  TextTable table({true, true, false, false, true, false});
  table.add({"#", "index", "name", "label", "value", "display"});
  for (const ParamRow& row : rows) {
    table.add({std::to_string(row.index + 1), std::to_string(row.index), quoted(row.name),
               quoted(row.label), floatText(row.value), quoted(row.display)});
  }
  return table.render();
}

std::string formatSet(const std::string& plugin, const std::vector<SetRow>& rows, bool json) {
  if (json) {
    JsonWriter out;
    out.beginObject().key("plugin").text(plugin).key("set").beginArray();
    for (const SetRow& row : rows) {
      out.beginObject();
      out.key("channel").number(std::int64_t{row.channel});
      out.key("index").number(std::int64_t{row.channel} - 1);
      out.key("level").number(row.level);
      out.key("value").number(row.readBack);
      if (row.display) out.key("display").text(*row.display);
      out.endObject();
    }
    return out.endArray().endObject().finish();
  }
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
  return table.render();
}

std::string formatPlay(const std::string& plugin, const PlayReport& report, bool json) {
  if (json) {
    JsonWriter out;
    out.beginObject().key("plugin").text(plugin).key("cue").text(report.cue);
    out.key("changes").number(static_cast<std::int64_t>(report.changes));
    out.key("refreshRate").number(std::int64_t{report.refreshRate});
    out.key("refreshes").number(static_cast<std::int64_t>(report.refreshes));
    out.key("sends").number(static_cast<std::int64_t>(report.sends));
    out.key("durationMs").number(static_cast<float>(report.durationMs));
    out.key("channels").beginArray();
    for (const ChannelState& channel : report.channels) {
      out.beginObject();
      out.key("channel").number(std::int64_t{channel.channel});
      out.key("level").number(channel.level);
      out.key("display").text(channel.display);
      out.endObject();
    }
    return out.endArray().endObject().finish();
  }
  std::string text = "played " + report.cue + ": " + std::to_string(report.changes) +
                     " changes over " + millisecondsText(report.durationMs) + " ms, " +
                     std::to_string(report.refreshes) + " refreshes at " +
                     std::to_string(report.refreshRate) + " Hz, " + std::to_string(report.sends) +
                     " levels sent with display requests\n";
  TextTable table({true, true, false});
  table.add({"channel", "level", "display"});
  for (const ChannelState& channel : report.channels) {
    table.add({std::to_string(channel.channel), floatText(channel.level), quoted(channel.display)});
  }
  return text + table.render();
}

std::string formatAudio(const std::string& plugin, const AudioReport& report, bool json) {
  if (json) {
    JsonWriter out;
    out.beginObject().key("plugin").text(plugin);
    out.key("inputs").number(std::int64_t{report.inputs});
    out.key("outputs").number(std::int64_t{report.outputs});
    out.key("frames").number(std::int64_t{report.frames});
    out.key("blocks").number(std::int64_t{report.blocks});
    out.key("sampleRate").number(std::int64_t{report.sampleRate});
    out.key("runs").beginArray();
    for (const CallbackRun& run : report.runs) {
      out.beginObject().key("callback").text(run.callback).key("offered").boolean(run.offered);
      out.key("touched").boolean(run.touched());
      out.key("changedSamples").number(static_cast<std::int64_t>(run.changedSamples));
      out.key("totalSamples").number(static_cast<std::int64_t>(run.totalSamples));
      out.key("peak").number(run.peak);
      out.key("nonFinite").boolean(run.nonFinite);
      out.endObject();
    }
    return out.endArray().endObject().finish();
  }
  std::string text = std::to_string(report.blocks) + " blocks of " + std::to_string(report.frames) +
                     " frames at " + std::to_string(report.sampleRate) + " Hz; inputs " +
                     std::to_string(report.inputs) + " (a 440 Hz sine), outputs " +
                     std::to_string(report.outputs) + "\n";
  TextTable table({false, false, false, true, false});
  table.add({"callback", "offered", "outputs", "changed samples", "peak"});
  for (const CallbackRun& run : report.runs) {
    if (!run.offered) {
      table.add({run.callback, "no"});
      continue;
    }
    const std::string state = !run.touched()  ? "untouched"
                              : run.nonFinite ? "touched, not finite"
                                              : "touched";
    table.add({run.callback, "yes", state,
               std::to_string(run.changedSamples) + " of " + std::to_string(run.totalSamples),
               floatText(run.peak)});
  }
  return text + table.render();
}

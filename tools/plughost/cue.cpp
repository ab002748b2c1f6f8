/*
 * Turns a cue text into a list of changes, stopping at the first line that does not parse.
 * readCueFile loads the whole file for parseCue, which cuts comments, splits words and lets
 * readChange check them, then puts name and line number before any reason. Channels are not held
 * against a plug-in here; callers do that with firstChangeAbove.
 */
#include "tools/plughost/cue.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/plughost/arguments.h"
#include "tools/plughost/level_text.h"
#include "tools/plughost/numbers.h"

namespace {

// A carriage return counts as a blank, so CRLF lines parse too. The words are views into line and
// need its text to stay alive.
std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) return words;
    const std::size_t end = line.find_first_of(" \t\r", at);
    words.push_back(line.substr(at, end - at));
    if (end == std::string_view::npos) return words;
    at = end;
  }
}

// The limit itself is allowed: 86400000 passes, 86400001 does not.
std::optional<std::uint32_t> parseMilliseconds(std::string_view text) {
  const std::optional<std::uint32_t> value = parseNumber<std::uint32_t>(text);
  if (!value || *value > kMaxCueTimeMs) return std::nullopt;
  return value;
}

// Reads the words of one line into change; answers the reason when they do not make one.
std::string readChange(const std::vector<std::string_view>& words, CueChange& change) {
  if (words.size() < 3 || words.size() > 4) {
    return "expected TIME_MS CHANNEL[-LAST] LEVEL [FADE_MS], got " + std::to_string(words.size()) +
           (words.size() == 1 ? " field" : " fields");
  }
  const std::optional<std::uint32_t> start = parseMilliseconds(words[0]);
  if (!start) return "time '" + std::string(words[0]) + "' is not a whole number of ms";
  std::string reason;
  const std::optional<ChannelRange> channels = parseChannelRange(words[1], reason);
  if (!channels) return reason;
  const std::optional<float> level = parseLevelText(words[2], reason);
  if (!level) return reason;
  // Starts at 0 for a line without a fade, so it is empty only when a fourth word failed to parse.
  std::optional<std::uint32_t> fade = std::uint32_t{0};
  if (words.size() == 4) fade = parseMilliseconds(words[3]);
  if (!fade) return "fade '" + std::string(words[3]) + "' is not a whole number of ms";
  change.startMs = *start;
  change.firstChannel = channels->first;
  change.lastChannel = channels->last;
  change.level = *level;
  change.fadeMs = *fade;
  return {};
}

}  // namespace

std::optional<Cue> parseCue(std::string_view text, const std::string& name, std::string& error) {
  Cue cue{name, {}};
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    // Without a newline the rest of the text is the last line.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = splitWords(line);
    // Skipped after counting, so error texts give the line number seen in an editor.
    if (words.empty()) continue;
    CueChange change;
    change.line = lineNumber;
    if (const std::string reason = readChange(words, change); !reason.empty()) {
      error = name;
      error.append(":").append(std::to_string(lineNumber)).append(": ").append(reason);
      return std::nullopt;
    }
    cue.changes.push_back(change);
  }
  if (cue.changes.empty()) {
    error = name + ": the cue holds no level changes";
    return std::nullopt;
  }
  return cue;
}

std::optional<Cue> readCueFile(const std::string& path, std::string& error) {
  // With an error code the check does not throw; a path it cannot examine goes on to the open
  // below.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    error = path + ": is a folder, not a cue file";
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot read the cue file";
    return std::nullopt;
  }
  std::ostringstream content;
  content << file.rdbuf();
  return parseCue(content.str(), path, error);
}

const CueChange* firstChangeAbove(const Cue& cue, int highestChannel) {
  // Searches in line order, not start order. The pointer leads into the cue and is good only while
  // its changes stay put.
  for (const CueChange& change : cue.changes) {
    if (change.lastChannel > highestChannel) return &change;
  }
  return nullptr;
}

/*
 * Resolves the plug-in text a user typed to a library path. locatePlugin settles paths and
 * existing names at once; otherwise it asks findIn to walk the folders in their given order and
 * stops at the first one with a match. splitPathList and processEnvironment supply the raw
 * material from which the platform code builds that folder list.
 */
#include "tools/plughost/plugin_search.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool sameName(const std::string& a, const std::string& b) {
  // Windows compares file names without case; a Linux user who types DMX_Bridge means the same.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Ranks candidates by depth, then path. Directory iteration has no fixed order, so without the
// path as tie-breaker equal depths could give a different result from run to run.
struct Match {
  int depth;
  std::string path;
  bool operator<(const Match& other) const {
    return depth != other.depth ? depth < other.depth : path < other.path;
  }
};

std::optional<std::string> findIn(const std::string& folder,
                                  const std::vector<std::string>& names) {
  std::error_code error;
  fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied,
                                         error);
  std::optional<Match> best;
  // A missing or unreadable folder sets error at construction and the loop never starts; an error
  // midway ends the walk but keeps the best match so far.
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const bool named =
        std::ranges::any_of(names, [&](const auto& want) { return sameName(name, want); });
    std::error_code ignored;
    if (!named || !fs::is_regular_file(entry->path(), ignored)) continue;
    const Match match{entry.depth(), entry->path().string()};
    if (!best || match < *best) best = match;
  }
  if (!best) return std::nullopt;
  return best->path;
}

std::string joined(const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) text += (text.empty() ? "" : ", ") + folder;
  return text;
}

}  // namespace

std::optional<std::string> processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Stepping past the separator makes at exceed the size after the last entry, which ends the loop.
// "a::b" gives "a" and "b"; an empty list gives no entries.
std::vector<std::string> splitPathList(const std::string& list, char separator) {
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t end = std::min(list.find(separator, at), list.size());
    if (end > at) entries.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return entries;
}

std::optional<std::string> locatePlugin(const std::string& text,
                                        const std::vector<std::string>& folders,
                                        std::string& error) {
  std::error_code ignored;
  const bool path = text.find_first_of("/\\") != std::string::npos;
  // A text with a folder separator is returned unchecked, so a wrong path shows up only when the
  // caller uses it.
  if (path || text.empty() || fs::exists(text, ignored)) return text;
  std::vector<std::string> names = {text};
  const std::string suffix = pluginSuffix();
  if (!text.ends_with(suffix)) names.push_back(text + suffix);
  for (const std::string& folder : folders) {
    if (std::optional<std::string> found = findIn(folder, names)) return found;
  }
  // names.back() is the name with the suffix, whether typed or added.
  error = text + ": no such file here, and no plug-in " + names.back() + " in " + joined(folders) +
          " or their subfolders (give the library's path, or add its folder to VST_PATH)";
  return std::nullopt;
}

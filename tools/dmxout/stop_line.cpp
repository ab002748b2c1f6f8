/*
 * Puts the end of a run into one line by wording what each destination got last and gathering the
 * names under equal wordings.
 */
#include "tools/dmxout/stop_line.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

std::string lastText(const LastSent& destination) {
  // Checked first: without a connection at the end, blackout and goodbye do not count.
  if (!destination.reached) return "nothing (not reachable)";
  const std::string& goodbye = destination.goodbye;
  if (destination.blackout) return goodbye.empty() ? "a blackout" : "a blackout and " + goodbye;
  return goodbye.empty() ? "nothing after the last frame" : goodbye;
}

// "a", "a and b", "a, b and c".
std::string joinNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::string stopLine(bool blackoutOnExit, bool tried, std::span<const LastSent> destinations) {
  if (!tried) return "stopped while waiting for a block: nothing was sent";
  // What they got, each with the names of those that got it.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const LastSent& destination : destinations) {
    const std::string last = lastText(destination);
    // A linear search keeps the groups in the order their texts first appear: a blackout for A,
    // nothing for B and a blackout for C list A and C together, then B.
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& known) { return known.first == last; });
    // Inserting may move the elements, so group is taken anew from the result.
    if (group == groups.end()) group = groups.insert(groups.end(), {last, {}});
    group->second.push_back(destination.name);
  }
  std::string line =
      blackoutOnExit ? "stopped: " : "stopped without a blackout (--blackout-on-exit sends one): ";
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) line += "; ";
    line += joinNames(groups[i].second) + " got " + groups[i].first;
  }
  return line;
}

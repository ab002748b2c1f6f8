#pragma once

#include <optional>
#include <string>
#include <string_view>

// Levels as lighting people write them, on the command line and in cues: a fraction from 0 to 1
// ("0.5", ".25", "1e-3"), a percentage ("50%", "12.5%") or a DMX value after '@' ("@128", a whole
// number from 0 to 255). Every form becomes the parameter value a DMX Bridge channel takes.

// The level text stands for, or nothing with reason set ("level 150% out of range (0% to
// 100%)") when it is no level.
std::optional<float> parseLevelText(std::string_view text, std::string& reason);

// The level whose channel entry (level times 255, as a float) is entry and whose display text
// shows the whole part of entry: the float next to entry / 255 that gives entry back exactly,
// where there is one. Entries that are not finite numbers come back divided as they are.
float levelForEntry(float entry);

// The forms, for help texts and messages.
inline constexpr char kLevelForms[] = "0.5, 50% or @128";

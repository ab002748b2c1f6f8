#pragma once

#include <optional>
#include <string>

#include "host/aeffect.h"
#include "tools/plughost/failure.h"
#include "tools/plughost/hosted_plugin.h"

// A plug-in that can publish into more than one universe offers a parameter named Universe whose
// display text is the universe's number. plughost chooses a universe by setting that parameter
// to a value that shows the number, as a user would in a host's generic parameter view.

struct UniverseChoice {
  unsigned universe = 1;
  VstInt32 index = 0;  // of the Universe parameter
  float value = 0.0F;  // set, and showing universe
};

// Finds the parameter named Universe (blanks around the name and the letters' case aside) and
// sets it to a value that shows universe, through the parameter's value and display text alone:
// for a display that runs evenly from one number at 0 to another at 1 (1 to 64), the value that
// far along; else the middle of the first stretch of values that shows it. Fails with exit code
// 2 and the parameter left as it was when the plug-in has no such parameter or no value shows
// universe; label names the plug-in in the message.
std::optional<UniverseChoice> chooseUniverse(const HostedPlugin& plugin, unsigned universe,
                                             const std::string& label, Failure& failure);

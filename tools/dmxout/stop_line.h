#pragma once

#include <span>
#include <string>

// The one line a run ends with: what each destination got last, so that whoever stopped dmxout
// knows what the lights were left with.

// One destination at the end of the run.
struct LastSent {
  std::string name;       // as in the status lines: "olad", "Art-Net to 10.0.0.20"
  bool reached = false;   // connected when the run ended
  bool blackout = false;  // got the blackout of --blackout-on-exit
  // What its goodbye sent (DmxSender::goodbyeText), e.g. "the end-of-stream packets".
  std::string goodbye{};
};

// "stopped: olad and Art-Net to 10.0.0.20 got a blackout; sACN to 239.255.0.1 (multicast) got a
// blackout and the end-of-stream packets", the destinations that got the same together, in the
// order given. blackoutOnExit says whether a blackout was asked for; tried whether any
// destination was ever asked, which it is once a block is ready.
std::string stopLine(bool blackoutOnExit, bool tried, std::span<const LastSent> destinations);

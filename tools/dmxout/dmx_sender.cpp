#include "tools/dmxout/dmx_sender.h"

std::string rateText(int rate) { return ", " + std::to_string(rate) + " frames a second"; }

#pragma once

// Ctrl+C (SIGINT) and SIGTERM while plughost plays a cue: caught, so that the cue stops between
// two refreshes and the plug-in is closed as usual, leaving the block as it was at that moment.

// Installs the handlers; from then on an interruption no longer ends the process at once.
void catchInterruptions() noexcept;

// Whether an interruption came since catchInterruptions.
bool interruptionCaught() noexcept;

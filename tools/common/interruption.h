#pragma once

// Ctrl+C (SIGINT) and SIGTERM caught, so that a tool that runs until interrupted (plughost playing
// a cue, dmxframe --watch) stops between two refreshes and ends as usual: plughost closes the
// plug-in, leaving the block as it was at that moment, and dmxframe gives the cursor back.

// Installs the handlers; from then on an interruption no longer ends the process at once, and a
// system call that waits when it comes returns early (EINTR) rather than waiting on.
void catchInterruptions() noexcept;

// Whether an interruption came since catchInterruptions.
bool interruptionCaught() noexcept;

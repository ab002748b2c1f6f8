#pragma once

#include <atomic>

// The requests that end a run: SIGINT and SIGTERM on Linux; Ctrl+C, Ctrl+Break and closing the
// console window on Windows. Each sets the flag, which the stream loop watches; the loop never
// sleeps longer than a tenth of a second, so it sees the flag soon. One implementation per
// platform.

// Installs the handlers; stop must outlive the run.
void installStopHandlers(std::atomic<bool>& stop) noexcept;
// Says that the run has ended: on Windows, closing the console ends the process as soon as its
// handler returns, so the handler waits for this (a few seconds at most) to let the last
// packets go out.
void runFinished() noexcept;

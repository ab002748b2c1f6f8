#!/usr/bin/env bash
# dmxframe.exe --watch in a terminal under Wine, as a person sees it: tmux runs it on a screen of
# its own, plughost.exe plays levels into the DLL's block in the same Wine prefix, and the screen is
# read back with capture-pane. Wine's console in a Unix terminal takes the virtual-terminal mode
# but prints escape sequences as text ("[K", "[7m"), so dmxframe.exe must notice and draw plain
# frames: the screen shows the values and not one escape sequence.
#
#   wine_watch_test.sh WINE_RUN KIND BUILD_FOLDER DMXFRAME_EXE PLUGHOST_EXE PLUGIN_DLL
#
# Without tmux the test is skipped (exit 77), unless DMX_REQUIRE_PEER_PLUGINS is set or CI is
# true, where it fails.
set -euo pipefail

if [ $# -ne 6 ]; then
  echo "usage: wine_watch_test.sh WINE_RUN KIND BUILD_FOLDER DMXFRAME_EXE PLUGHOST_EXE PLUGIN_DLL" >&2
  exit 2
fi
wine_run=$1 kind=$2 build_folder=$3 dmxframe=$4 plughost=$5 plugin=$6

if ! command -v tmux >/dev/null; then
  if [ -n "${DMX_REQUIRE_PEER_PLUGINS:-}" ] && [ "${DMX_REQUIRE_PEER_PLUGINS}" != 0 ] ||
    [ "${CI:-}" = true ]; then
    echo "wine_watch_test: tmux is not installed: apt-get install tmux" >&2
    exit 1
  fi
  echo "SKIPPED: wine_watch_test: tmux is not installed" >&2
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/dmxframe_wine_XXXXXX")
socket="${work}/tmux"
tmux_() { tmux -S "${socket}" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "${work}"
}
trap cleanup EXIT

# The screen so far, the lines that scrolled off the top included.
screen() { tmux_ capture-pane -p -S - 2>/dev/null || true; }
fail() {
  echo "wine_watch_test: $1; the screen:" >&2
  screen | sed 's/^/|/' >&2
  exit 1
}
# Waits up to $2 tenths of a second for the screen to hold the text $1.
shows() {
  for _ in $(seq "$2"); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Before any instance dmxframe.exe waits for the block. The prefix may still be in the making when
# this test comes first, which takes seconds.
tmux_ new-session -d -x 80 -y 24 \
  "'${wine_run}' --exec ${kind} '${build_folder}' '${dmxframe}' --watch --bars 1-4; sleep 60"
tmux_ set-option -g window-size manual
shows "waiting for the shared block" 600 || fail "dmxframe.exe did not wait for the block"

# Channel 2 changes half a second in, so that a frame shows it marked as just changed; the host
# holds the block two seconds more, as dmxframe.exe looks for it four times a second.
printf '0 1 0.5\n0 2 1\n500 2 0.2\n2500 4 0\n' >"${work}/levels.cue"
"${wine_run}" "${kind}" "${build_folder}" "${plughost}" play "${plugin}" \
  --cue "${work}/levels.cue" >"${work}/plughost.log" 2>&1 || fail "plughost.exe play failed"

shows "   1 127  [" 50 || fail "the bars do not show channel 1 at 127"
shows "   2  51* [" 50 || fail "the bars do not show channel 2's change to 51"
# ESC itself, or what is left of a sequence when a console drops the ESC.
if screen | grep -qE $'\x1b|\\[[0-9?;]*[A-Za-z]'; then
  fail "escape sequences reached the screen as text"
fi
echo "wine_watch_test: ${kind}: dmxframe.exe drew plain frames where the console shows escapes as text"

#!/usr/bin/env bash
# scripts/demo in a copy of the source tree whose set-up script, cmake, plughost and dmxframe are
# stand-ins that note their calls in a log: the demo runs its steps in order and says that it
# writes this machine's block before it plays; --help says what it does and runs none of it;
# anything else is refused.
#
#   demo_test.sh DEMO
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: demo_test.sh DEMO" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

tree=${work}/tree
mkdir -p "${tree}/scripts" "${tree}/build/release/tools/plughost" \
  "${tree}/build/release/tools/dmxframe" "${work}/bin"
cp "$1" "${tree}/scripts/demo"
# stub PATH: a stand-in that logs its name and arguments and says that it ran.
stub() {
  # shellcheck disable=SC2016  # expanded when the stand-in runs
  printf '#!/usr/bin/env bash\necho "${0##*/} $*" >>"%s"\necho "(${0##*/} ran)"\n' \
    "${work}/log" >"$1"
  chmod +x "$1"
}
stub "${tree}/scripts/prepare-machine"
stub "${tree}/build/release/tools/plughost/plughost"
stub "${tree}/build/release/tools/dmxframe/dmxframe"
stub "${work}/bin/cmake"

readonly play="plughost play build/release/bridge/dmx_bridge.so --cue tools/plughost/cues/fade-1-8.cue"
readonly steps="prepare-machine demo;cmake --preset release;cmake --build --preset release -j4;${play};dmxframe --channels 1-16"

# arguments | exit | the log, ";" between lines | patterns that lines of the output must match,
# in this order, ";" between them
cases=(
  "|0|${steps}|^demo: the fade goes into this machine's shared block \"dmx512map_ruk\":$;^demo: a dmxout running on this machine sends it to its lights\\.$;^\\(plughost ran\\)$"
  "--help|0||^usage: scripts/demo$;^here reads: a dmxout running on this machine sends it to its lights\\.$"
  "-h|0||^usage: scripts/demo$"
  "--play|2||^demo: unknown argument '--play' \\(try scripts/demo --help\\)$"
)

failures=0
for row in "${cases[@]}"; do
  IFS="|" read -r arguments want_exit want_log wanted <<<"${row}"
  : >"${work}/log"
  status=0
  # shellcheck disable=SC2086  # the arguments are words
  output=$(PATH="${work}/bin:${PATH}" bash "${tree}/scripts/demo" ${arguments} 2>&1) || status=$?
  log=""
  while IFS= read -r line; do log+="${log:+;}${line}"; done <"${work}/log"
  problems=()
  [ "${status}" = "${want_exit}" ] || problems+=("exit ${status}, wanted ${want_exit}")
  [ "${log}" = "${want_log}" ] || problems+=("ran '${log}', wanted '${want_log}'")
  IFS=";" read -r -a patterns <<<"${wanted}"
  next=0
  while IFS= read -r line; do
    if [ "${next}" -lt "${#patterns[@]}" ] && [[ "${line}" =~ ${patterns[next]} ]]; then
      next=$((next + 1))
    fi
  done <<<"${output}"
  if [ "${next}" -lt "${#patterns[@]}" ]; then
    problems+=("no line matches '${patterns[next]}' after the lines before it")
  fi
  if [ "${#problems[@]}" -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAILED: demo ${arguments}: $(printf '%s; ' "${problems[@]}")"
    echo "${output}" | sed 's/^/    /'
  else
    echo "ok: demo ${arguments}"
  fi
done
[ "${failures}" -eq 0 ]

#!/usr/bin/env bash
# scripts/demo's own arguments: --help says what the demo does, the block it writes among it,
# and runs nothing of it; anything else is refused. The demo runs with nothing on its PATH but
# the few tools its argument handling uses, so a demo that went on would fail at once instead
# of installing or building anything.
#
#   demo_test.sh DEMO
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: demo_test.sh DEMO" >&2
  exit 2
fi
demo=$1
tools=$(mktemp -d)
trap 'rm -rf "${tools}"' EXIT
for tool in bash env dirname cat; do ln -s "$(command -v "${tool}")" "${tools}/${tool}"; done

# arguments | exit | a pattern a line of the output must match | a pattern no line may match
cases=(
  "--help|0|a dmxout running on this machine sends it to its lights|^==="
  "-h|0|^usage: scripts/demo$|^==="
  "--play|2|^demo: unknown argument '--play' \\(try scripts/demo --help\\)$|^==="
)

failures=0
for row in "${cases[@]}"; do
  IFS="|" read -r arguments want_exit wanted unwanted <<<"${row}"
  status=0
  output=$(env -i PATH="${tools}" bash "${demo}" "${arguments}" 2>&1) || status=$?
  problems=()
  [ "${status}" = "${want_exit}" ] || problems+=("exit ${status}, wanted ${want_exit}")
  found_wanted=false
  while IFS= read -r line; do
    if [[ "${line}" =~ ${wanted} ]]; then found_wanted=true; fi
    if [[ "${line}" =~ ${unwanted} ]]; then problems+=("it went on: '${line}'"); fi
  done <<<"${output}"
  "${found_wanted}" || problems+=("no output line matches '${wanted}'")
  if [ "${#problems[@]}" -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAILED: demo ${arguments}: $(printf '%s; ' "${problems[@]}")"
    echo "${output}" | sed 's/^/    /'
  else
    echo "ok: demo ${arguments}"
  fi
done
[ "${failures}" -eq 0 ]

#!/usr/bin/env bash
# scripts/prepare-machine against stand-ins for dpkg-query, dpkg, apt-get, sudo, useradd and id,
# so that every case of a machine can be played without installing anything:
#
#   prepare_machine_test.sh PREPARE_MACHINE
#
# The stand-ins note every command that would change the machine in a log; the script runs with
# nothing else on its PATH but bash and env, so a call of anything missed here fails instead of
# reaching the real tool.
# shellcheck disable=SC2016  # the stand-ins' bodies expand when they run, not here
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: prepare_machine_test.sh PREPARE_MACHINE" >&2
  exit 2
fi
script=$1
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

mkdir "${work}/tools"
for tool in bash env; do ln -s "$(command -v "${tool}")" "${work}/tools/${tool}"; done

# stub NAME BODY: a stand-in that runs BODY with its arguments in "$@".
stub() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"${work}/stubs/$1"
  chmod +x "${work}/stubs/$1"
}
# A command run through the sudo stand-in is logged with "sudo " in front.
readonly log_call='echo "${STUB_SUDO:+sudo }${0##*/} $*${DEBIAN_FRONTEND:+ [${DEBIAN_FRONTEND}]}" >>"${STUB_LOG}"
[[ " ${STUB_FAILING} " != *" ${0##*/} "* ]]'
make_stubs() {
  rm -rf "${work}/stubs"
  mkdir "${work}/stubs"
  # Every package is installed but those in STUB_MISSING (unknown to dpkg) and STUB_REMOVED
  # (removed, its configuration kept).
  stub dpkg-query 'package=${!#}
if [[ " ${STUB_MISSING} " == *" ${package} "* ]]; then
  echo "dpkg-query: no packages found matching ${package}" >&2
  exit 1
fi
if [[ " ${STUB_REMOVED} " == *" ${package} "* ]]; then printf "rc "; else printf "ii "; fi'
  stub dpkg 'if [ "$1" = --print-foreign-architectures ]; then
  for arch in ${STUB_ARCHS}; do echo "${arch}"; done
  exit 0
fi
'"${log_call}"
  stub apt-get "${log_call}"
  stub useradd "${log_call}"
  stub sudo 'STUB_SUDO=1 exec "$@"'
  stub id 'if [ "$1" = -u ]; then echo "${STUB_UID}"; exit 0; fi
[[ " ${STUB_USERS} " == *" $1 "* ]]'
  local removed
  for removed in "$@"; do rm "${work}/stubs/${removed}"; done
}

readonly install="apt-get install -y -qq --no-install-recommends"
readonly update="apt-get update -qq [noninteractive]"
readonly add_user="useradd --system --no-create-home --shell /usr/sbin/nologin dmxtest"

# name | arguments | the machine | exit | the log, ";" between lines | a pattern a line of the
# output must match (none: the output is empty). The machine is words KEY=VALUE, lists with
# commas: uid (default 1000), users, missing and removed packages, foreign architectures,
# failing commands, and the stand-ins left out.
cases=(
  "ready for the demo|demo||0||"
  "ready for the suites as root|tests|uid=0 users=dmxtest|0||"
  "the suites' user is needed only by root|tests||0||"
  "a ready machine in a dry run|demo --dry-run||0||nothing to do"
  "missing packages through sudo|demo|missing=cmake,libcli11-dev|0|sudo ${update};sudo ${install} cmake libcli11-dev [noninteractive]|  cmake: configures"
  "a removed package as root|demo|uid=0 removed=cmake|0|${update};${install} cmake [noninteractive]|^demo: running:$"
  "wine32 without the i386 architecture|tests|uid=0 users=dmxtest missing=wine32:i386|0|dpkg --add-architecture i386;${update};${install} wine32:i386 [noninteractive]|i386 architecture"
  "wine32 with the i386 architecture|tests|uid=0 users=dmxtest missing=wine32:i386 archs=i386|0|${update};${install} wine32:i386 [noninteractive]|  wine32:i386: "
  "root without the suites' user|tests|uid=0|0|${add_user}|as the user dmxtest, which is missing"
  "a dry run changes nothing|demo --dry-run|missing=cmake|0||  sudo env DEBIAN_FRONTEND=noninteractive ${install} cmake$"
  "not root and no sudo|demo|missing=cmake without=sudo|1||run these as root"
  "a failing apt-get stops it|demo|uid=0 missing=cmake failing=apt-get|1|${update}|apt-get update -qq' failed"
  "no dpkg at all|demo|without=dpkg-query,dpkg|0||no dpkg-query here.*: build-essential cmake"
)

failures=0
for row in "${cases[@]}"; do
  IFS="|" read -r name arguments machine want_exit want_log want_output <<<"${row}"
  uid=1000 users="" missing="" removed="" archs="" failing="" without=""
  for setting in ${machine}; do
    printf -v "${setting%%=*}" '%s' "${setting#*=}"
  done
  # shellcheck disable=SC2086  # the stand-ins to leave out are words
  make_stubs ${without//,/ }
  : >"${work}/log"
  status=0
  # shellcheck disable=SC2086  # the arguments are words
  output=$(env -i PATH="${work}/stubs:${work}/tools" STUB_LOG="${work}/log" STUB_UID="${uid}" \
    STUB_USERS="${users//,/ }" STUB_MISSING="${missing//,/ }" STUB_REMOVED="${removed//,/ }" \
    STUB_ARCHS="${archs//,/ }" STUB_FAILING="${failing//,/ }" bash "${script}" ${arguments} 2>&1) ||
    status=$?
  log=""
  while IFS= read -r line; do log+="${log:+;}${line}"; done <"${work}/log"
  problems=()
  [ "${status}" = "${want_exit}" ] || problems+=("exit ${status}, wanted ${want_exit}")
  [ "${log}" = "${want_log}" ] || problems+=("ran '${log}', wanted '${want_log}'")
  if [ -z "${want_output}" ]; then
    [ -z "${output}" ] || problems+=("said something, wanted nothing")
  else
    matched=false
    while IFS= read -r line; do
      if [[ "${line}" =~ ${want_output} ]]; then matched=true; fi
    done <<<"${output}"
    "${matched}" || problems+=("no output line matches '${want_output}'")
  fi
  if [ "${#problems[@]}" -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAILED: ${name}: $(printf '%s; ' "${problems[@]}")"
    echo "${output}" | sed 's/^/    /'
  else
    echo "ok: ${name}"
  fi
done
[ "${failures}" -eq 0 ]

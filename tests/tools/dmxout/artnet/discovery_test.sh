#!/usr/bin/env bash
# dmxout finds a native olad by Art-Net discovery as on a real network, on Linux and, under Wine,
# as dmxout.exe: olad runs in a network namespace of its own, the node's, behind a veth pair from
# the test's namespace, where dmxout runs and Art-Net's port 6454 is its own. dmxout polls the
# network's broadcast address, finds olad's Art-Net input port patched to OLA universe 1
# (Port-Address 1:2:1), sends it plughost's levels by unicast (OLA's recorder reads them back),
# says when olad, killed, has not answered for 10 s, and finds it again once it runs again.
# SIGINT ends dmxout with 0.
#
#   discovery_test.sh WINE_RUN KIND BUILD_FOLDER PLUGHOST PLUGIN DMXOUT
#
# KIND is native for the Linux programs (WINE_RUN is not used), win32 or win64 for the Windows
# ones under Wine. Runs as root, with olad as the unprivileged user DMX_OLAD_USER (default
# dmxtest). Needs ip, nsenter, olad, ola_dev_info, ola_patch and ola_recorder. Where they or root
# are missing the test is skipped (exit 77) unless DMX_REQUIRE_OLA is on, as in CI.
set -euo pipefail

if [ $# -ne 6 ]; then
  echo "usage: discovery_test.sh WINE_RUN KIND BUILD_FOLDER PLUGHOST PLUGIN DMXOUT" >&2
  exit 2
fi
wine_run=$1 kind=$2 build_folder=$3 plughost=$4 plugin=$5 dmxout=$6
olad_user=${DMX_OLAD_USER:-dmxtest}

missing() {
  case "${DMX_REQUIRE_OLA:-OFF}" in
    ON | on | 1 | TRUE | true | YES | yes) required=true ;;
    *) required=${CI:-false} ;;
  esac
  if [ "${required}" = true ]; then
    echo "discovery_test: $1" >&2
    exit 1
  fi
  echo "SKIPPED: discovery_test: $1" >&2
  exit 77
}

if [ -z "${DMX_DISCOVERY_TEST_INSIDE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || missing "needs root for network namespaces and olad's user"
  id "${olad_user}" >/dev/null 2>&1 || missing "no user ${olad_user} to run olad as"
  for tool in ip nsenter olad ola_dev_info ola_patch ola_recorder unshare; do
    PATH="${PATH}:/usr/sbin:/sbin" command -v "${tool}" >/dev/null ||
      missing "${tool} is not installed (packages ola, iproute2, util-linux)"
  done
  export DMX_DISCOVERY_TEST_INSIDE=1
  exec unshare -n "$0" "$@"
fi

PATH="${PATH}:/usr/sbin:/sbin"
readonly own=198.18.0.1 node=198.18.0.2
# Under Wine the sockets live in the wineserver's namespace: a prefix of this test's own, its
# server ended before the network exists and after the test (see wine_chain_test.sh).
prefix_folder="${build_folder}/dmxout-discovery"
run() {
  if [ "${kind}" = native ]; then "$@"; else "${wine_run}" "${kind}" "${prefix_folder}" "$@"; fi
}
# The same, as the process itself: a signal to it reaches the program.
run_exec() {
  if [ "${kind}" = native ]; then exec "$@"; else exec "${wine_run}" --exec "${kind}" \
    "${prefix_folder}" "$@"; fi
}
stop_wine() { [ "${kind}" = native ] || "${wine_run}" --stop "${kind}" "${prefix_folder}" || true; }
stop_wine
work=$(mktemp -d "${TMPDIR:-/tmp}/dmxout_discovery_XXXXXX")
chmod 755 "${work}"
olad_pid="" dmxout_pid="" node_pid=""
cleanup() {
  local status=$?
  [ -n "${dmxout_pid}" ] && kill -KILL "${dmxout_pid}" 2>/dev/null
  [ -n "${olad_pid}" ] && kill -KILL "${olad_pid}" 2>/dev/null
  [ -n "${node_pid}" ] && kill -KILL "${node_pid}" 2>/dev/null
  stop_wine
  wait 2>/dev/null || true
  if [ "${status}" -eq 0 ]; then rm -rf "${work}"; else echo "logs in ${work}" >&2; fi
}
trap cleanup EXIT

fail() {
  echo "discovery_test: $1" >&2
  for log in "${work}"/*.log; do
    echo "--- ${log}" >&2
    tr -d '\r' <"${log}" | tail -20 >&2
  done
  exit 1
}

# The node's namespace: held by a process that only sleeps, entered with nsenter.
unshare -n sleep 3600 &
node_pid=$!
in_node() { nsenter --target "${node_pid}" --net "$@"; }
for _ in $(seq 50); do
  [ "$(readlink /proc/self/ns/net)" != "$(readlink "/proc/${node_pid}/ns/net")" ] && break
  sleep 0.1
done

# Both ends with their network's broadcast address, which olad answers polls to.
ip link set lo up
ip link add dmxveth0 type veth peer name dmxveth1
ip link set dmxveth1 netns "${node_pid}"
ip address add "${own}/24" broadcast + dev dmxveth0
ip link set dmxveth0 up
in_node ip link set lo up
in_node ip address add "${node}/24" broadcast + dev dmxveth1
in_node ip link set dmxveth1 up

# olad with its Art-Net plugin alone (net 1, sub-net 2), in the node's namespace.
config="${work}/olad-config"
mkdir "${config}"
for disabled in dummy e131 espnet ftdidmx gpio karate kinet milinst opendmx openpixelcontrol osc \
  pathport renard sandnet shownet spi stageprofi uartdmx usbdmx usbserial; do
  echo "enabled = false" >"${config}/ola-${disabled}.conf"
done
printf 'enabled = true\nip = %s\nnet = 1\nsubnet = 2\n' "${node}" >"${config}/ola-artnet.conf"
chown -R "${olad_user}" "${config}"
olad=$(command -v olad)
ola_dev_info=$(command -v ola_dev_info)
ola_patch=$(command -v ola_patch)
ola_recorder=$(command -v ola_recorder)
ola() { in_node env PATH=/nonexistent HOME="${work}" "$@"; }
starts=0
start_olad() {
  starts=$((starts + 1))
  # nsenter, setpriv and env each become the next: the process started is olad.
  nsenter --target "${node_pid}" --net setpriv --reuid="${olad_user}" \
    --regid="$(id -g "${olad_user}")" --clear-groups env PATH=/nonexistent HOME="${work}" \
    "${olad}" --config-dir "${config}" --no-http --no-register-with-dns-sd --log-level 3 \
    >"${work}/olad-${starts}.log" 2>&1 &
  olad_pid=$!
  for _ in $(seq 100); do
    if ola "${ola_dev_info}" >"${work}/devices.txt" 2>&1 && grep -q "ArtNet" "${work}/devices.txt"; then
      local device
      device=$(sed -n 's/^Device \([0-9]*\): ArtNet.*/\1/p' "${work}/devices.txt")
      ola "${ola_patch}" --device "${device}" --port 0 --input --universe 1 >/dev/null
      return 0
    fi
    kill -0 "${olad_pid}" 2>/dev/null || fail "olad ended at once"
    sleep 0.1
  done
  fail "olad lists no Art-Net device"
}
start_olad

# Waits until olad's universe 1 holds the slots given as "1=V 2=V ...".
universe_shows() {
  local show="${work}/universe.show"
  local timeout
  timeout=$(command -v timeout)
  for _ in $(seq 20); do
    rm -f "${show}"
    ola "${timeout}" -s INT 1 "${ola_recorder}" --record "${show}" --universes 1 >/dev/null 2>&1 || true
    local slots good=true
    slots=$(grep "^1 " "${show}" 2>/dev/null | tail -1 | cut -d' ' -f2)
    for pair in "$@"; do
      [ "$(echo "${slots}" | cut -d, -f"${pair%%=*}")" = "${pair#*=}" ] || good=false
    done
    "${good}" && return 0
  done
  return 1
}

# Waits up to $2 seconds until dmxout has said $1 (at least $3 times).
says() {
  for _ in $(seq $(($2 * 10))); do
    [ "$(tr -d '\r' <"${work}/dmxout.log" | grep -cF "$1")" -ge "${3:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}

found='found Art-Net node "OLA - ArtNet node" at 198.18.0.2: Port-Address 289 (1:2:1); sending it Port-Address 289'
lost='lost Art-Net node "OLA - ArtNet node" at 198.18.0.2, Port-Address 289 (1:2:1): no answer for 10 s'

(run_exec "${dmxout}" --artnet-discover --artnet-universe 1:2:1) >"${work}/dmxout.log" 2>&1 &
dmxout_pid=$!
# A block of an earlier run would be read at once; the new one is published below.
says "the shared block" 30 || fail "dmxout did not look for the block"
# On Windows the block lives while a program holds it: plughost holds its levels for two
# seconds, long enough for dmxout, which looks four times a second, to open it too.
printf '0 1 0.5\n0 2 1\n2000 3 0\n' >"${work}/hold.cue"
run "${plughost}" play "${plugin}" --cue "${work}/hold.cue" >"${work}/plughost-play.log" 2>&1 ||
  fail "plughost play failed"
says "discovering Art-Net nodes by ArtPoll to 198.18.0.255" 10 ||
  fail "dmxout did not poll the network's broadcast address"
says "${found}" 10 || fail "dmxout did not find olad"
universe_shows 1=127 2=255 || fail "olad's universe 1 does not show 127, 255"
if tr -d '\r' <"${work}/dmxout.log" | grep -q "UDP port 6454 is held"; then
  fail "dmxout did not get Art-Net's port in a namespace without olad"
fi

kill -KILL "${olad_pid}"
wait "${olad_pid}" 2>/dev/null || true
olad_pid=""
# 10 s of silence after olad's last answer, and a little for a loaded machine.
says "${lost}" 15 || fail "dmxout did not say that olad was lost"
start_olad
says "${found}" 10 2 || fail "dmxout did not find olad again"
# dmxout holds the block now: a short run of plughost writes into it.
run "${plughost}" set "${plugin}" 1=0.2 --display >"${work}/plughost-set.log" 2>&1 ||
  fail "plughost set failed"
universe_shows 1=51 || fail "olad found again does not show the new level"

kill -INT "${dmxout_pid}"
status=0
for _ in $(seq 100); do
  kill -0 "${dmxout_pid}" 2>/dev/null || break
  sleep 0.1
done
wait "${dmxout_pid}" || status=$?
dmxout_pid=""
[ "${status}" -eq 0 ] || fail "dmxout ended with ${status} after SIGINT, not 0"
echo "discovery_test: ${kind}: dmxout found olad, sent it its universe, lost and found it"

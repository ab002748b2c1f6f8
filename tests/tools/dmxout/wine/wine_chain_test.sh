#!/usr/bin/env bash
# The Windows chain end to end under Wine: dmxout.exe waits for the block, plughost.exe loads the
# DLL in the same Wine prefix and plays levels into it, and dmxout.exe sends them as Art-Net and
# sACN (multicast) to a native olad, whose Art-Net and E1.31 input ports receive them; OLA's
# recorder reads olad's universes back. A second, short plughost.exe run then publishes a new
# level into the block that dmxout.exe keeps alive by holding its handle. dmxout.exe sends two
# universes: the second one's block appears only when plughost.exe plays into universe 2 of the
# live DLL, and olad's universes for universe 2 then hold those levels while universe 1's keep
# theirs. SIGINT, Ctrl+C for the Windows program, ends dmxout.exe with 0 and a line that says
# what each destination got last.
#
#   wine_chain_test.sh WINE_RUN KIND BUILD_FOLDER PLUGHOST_EXE PLUGIN_DLL LIVE_PLUGIN_DLL DMXOUT_EXE
#
# Runs as root in a network namespace of its own, with a veth pair made there (olad's network
# plugins ignore the loopback interface) and olad as the unprivileged user DMX_OLAD_USER
# (default dmxtest). Needs ip, olad, ola_dev_info, ola_patch and ola_recorder. Where they or
# root are missing the test is skipped (exit 77) unless DMX_REQUIRE_OLA is on, as in CI.
set -euo pipefail

if [ $# -ne 7 ]; then
  echo "usage: wine_chain_test.sh WINE_RUN KIND BUILD_FOLDER PLUGHOST_EXE PLUGIN_DLL" \
    "LIVE_PLUGIN_DLL DMXOUT_EXE" >&2
  exit 2
fi
wine_run=$1 kind=$2 build_folder=$3 plughost=$4 plugin=$5 live_plugin=$6 dmxout=$7
olad_user=${DMX_OLAD_USER:-dmxtest}

# A missing peer skips the test on a developer's machine and fails it where OLA is required
# (.ci/run) or on a CI service.
missing() {
  case "${DMX_REQUIRE_OLA:-OFF}" in
    ON | on | 1 | TRUE | true | YES | yes) required=true ;;
    *) required=${CI:-false} ;;
  esac
  if [ "${required}" = true ]; then
    echo "wine_chain_test: $1" >&2
    exit 1
  fi
  echo "SKIPPED: wine_chain_test: $1" >&2
  exit 77
}

if [ -z "${DMX_WINE_CHAIN_INSIDE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || missing "needs root for a network namespace and olad's user"
  id "${olad_user}" >/dev/null 2>&1 || missing "no user ${olad_user} to run olad as"
  for tool in ip olad ola_dev_info ola_patch ola_recorder unshare; do
    PATH="${PATH}:/usr/sbin:/sbin" command -v "${tool}" >/dev/null ||
      missing "${tool} is not installed (packages ola, iproute2, util-linux)"
  done
  export DMX_WINE_CHAIN_INSIDE=1
  exec unshare -n "$0" "$@"
fi

PATH="${PATH}:/usr/sbin:/sbin"
readonly address=198.18.0.2
# Wine's sockets are made by the wineserver, in its own network namespace: this test runs its
# programs in a prefix of its own (the name of a folder of its own picks it) whose server it ends
# before and after, so that the server, and every socket, is made here. The server is ended
# before the network exists, so nothing can send from a server of another namespace.
chain_folder="${build_folder}/dmxout-wine-chain"
"${wine_run}" --stop "${kind}" "${chain_folder}"
work=$(mktemp -d "${TMPDIR:-/tmp}/dmxout_wine_XXXXXX")
chmod 755 "${work}"
olad_pid=""
dmxout_pid=""
cleanup() {
  local status=$?
  [ -n "${dmxout_pid}" ] && kill -KILL "${dmxout_pid}" 2>/dev/null
  [ -n "${olad_pid}" ] && kill -KILL "${olad_pid}" 2>/dev/null
  "${wine_run}" --stop "${kind}" "${chain_folder}"
  wait 2>/dev/null || true
  if [ "${status}" -eq 0 ]; then rm -rf "${work}"; else echo "logs in ${work}" >&2; fi
}
trap cleanup EXIT

fail() {
  echo "wine_chain_test: $1" >&2
  for log in "${work}"/*.log; do
    echo "--- ${log}" >&2
    tr -d '\r' <"${log}" | tail -20 >&2
  done
  exit 1
}

# The network: the veth address carries olad's Art-Net and E1.31 ports; multicast leaves by it.
ip link set lo up
ip link add dmxveth0 type veth peer name dmxveth1
ip address add "${address}/24" dev dmxveth0
ip link set dmxveth0 multicast on up
ip link set dmxveth1 multicast on up
ip route add 239.0.0.0/8 dev dmxveth0

# olad with its Art-Net plugin (net 1, sub-net 2: OLA universe U listens on Port-Address 1:2:U)
# and its E1.31 plugin, every other plugin off. OLA's tools find no olad on this PATH to start.
config="${work}/olad-config"
mkdir "${config}"
for disabled in dummy espnet ftdidmx gpio karate kinet milinst opendmx openpixelcontrol osc \
  pathport renard sandnet shownet spi stageprofi uartdmx usbdmx usbserial; do
  echo "enabled = false" >"${config}/ola-${disabled}.conf"
done
printf 'enabled = true\nip = %s\nnet = 1\nsubnet = 2\n' "${address}" >"${config}/ola-artnet.conf"
printf 'enabled = true\nip = %s\n' "${address}" >"${config}/ola-e131.conf"
chown -R "${olad_user}" "${config}"
olad=$(command -v olad)
ola_dev_info=$(command -v ola_dev_info)
ola_patch=$(command -v ola_patch)
ola_recorder=$(command -v ola_recorder)
setpriv --reuid="${olad_user}" --regid="$(id -g "${olad_user}")" --clear-groups \
  env PATH=/nonexistent HOME="${work}" "${olad}" --config-dir "${config}" --no-http \
  --no-register-with-dns-sd --log-level 3 >"${work}/olad.log" 2>&1 &
olad_pid=$!
ola() { env PATH=/nonexistent HOME="${work}" "$@"; }
timeout=$(command -v timeout)
for _ in $(seq 100); do
  if ola "${ola_dev_info}" >"${work}/devices.txt" 2>&1 && grep -q "E1.31" "${work}/devices.txt" &&
    grep -q "ArtNet" "${work}/devices.txt"; then
    break
  fi
  kill -0 "${olad_pid}" 2>/dev/null || fail "olad ended at once"
  sleep 0.1
done
device() { sed -n "s/^Device \([0-9]*\): $1.*/\1/p" "${work}/devices.txt"; }
artnet_device=$(device ArtNet)
e131_device=$(device "E1.31")
[ -n "${artnet_device}" ] && [ -n "${e131_device}" ] || fail "olad lists no Art-Net and E1.31 devices"
# dmxout's universe 1 goes to Port-Address 1:2:1 and sACN universe 7 (OLA universes 1 and 7),
# its universe 2 to 1:2:2 and sACN universe 8 (OLA universes 2 and 8).
ola "${ola_patch}" --device "${artnet_device}" --port 0 --input --universe 1 >/dev/null
ola "${ola_patch}" --device "${artnet_device}" --port 1 --input --universe 2 >/dev/null
ola "${ola_patch}" --device "${e131_device}" --port 0 --input --universe 7 >/dev/null
ola "${ola_patch}" --device "${e131_device}" --port 1 --input --universe 8 >/dev/null

# Waits until olad's universes "A,B" both hold the slots given as "1=V 2=V ...".
universes_show() {
  local universes=$1
  shift
  local show="${work}/universes.show"
  for _ in $(seq 20); do
    rm -f "${show}"
    # The recorder records until it is stopped (its --duration is for playing back).
    ola "${timeout}" -s INT 1 "${ola_recorder}" --record "${show}" --universes "${universes}" \
      >/dev/null 2>&1 || true
    local good=true
    for universe in ${universes//,/ }; do
      local slots
      slots=$(grep "^${universe} " "${show}" 2>/dev/null | tail -1 | cut -d' ' -f2)
      for pair in "$@"; do
        local channel=${pair%%=*} value=${pair#*=}
        [ "$(echo "${slots}" | cut -d, -f"${channel}")" = "${value}" ] || good=false
      done
    done
    "${good}" && return 0
  done
  return 1
}

# dmxout.exe first: before any plug-in instance it waits for the block. --interface is also a
# guard: dmxout.exe refuses to start where the address is no interface of its sockets' namespace.
"${wine_run}" --exec "${kind}" "${chain_folder}" "${dmxout}" --universes 1-2 --artnet "${address}" \
  --artnet-universe 1:2:1 --sacn --interface "${address}" --sacn-universe 7 \
  >"${work}/dmxout.log" 2>&1 &
dmxout_pid=$!
for _ in $(seq 300); do
  grep -q "waiting for the shared block" "${work}/dmxout.log" 2>/dev/null && break
  kill -0 "${dmxout_pid}" 2>/dev/null || fail "dmxout.exe ended before it waited for the block"
  sleep 0.1
done

# plughost.exe plays a cue that holds its levels for two seconds: long enough for dmxout.exe,
# which looks for the block four times a second, to open it while the host holds it.
printf '0 1 0.5\n0 2 1\n0 3 0.25\n2000 4 0\n' >"${work}/hold.cue"
"${wine_run}" "${kind}" "${chain_folder}" "${plughost}" play "${plugin}" --cue "${work}/hold.cue" \
  >"${work}/plughost-play.log" 2>&1 || fail "plughost.exe play failed"
universes_show 1,7 1=127 2=255 3=63 || fail "olad's universes 1 and 7 do not show 127, 255, 63"

# The host has ended; dmxout.exe's handle keeps the block, and a new host writes into it: its
# instance starts from the levels the block holds, so only channel 1 changes.
"${wine_run}" "${kind}" "${chain_folder}" "${plughost}" set "${plugin}" 1=0.2 --display \
  >"${work}/plughost-set.log" 2>&1 || fail "plughost.exe set failed"
universes_show 1,7 1=51 2=255 3=63 || fail "the second host's level did not reach olad"

# Universe 2: the live DLL, set to it through its Universe parameter, makes universe 2's block;
# dmxout.exe, which waits for it, sends it as its second universe, and universe 1 stays as it is.
printf '0 1 0.75\n0 2 0.1\n2000 3 0\n' >"${work}/universe2.cue"
"${wine_run}" "${kind}" "${chain_folder}" "${plughost}" play "${live_plugin}" --universe 2 \
  --cue "${work}/universe2.cue" >"${work}/plughost-universe2.log" 2>&1 ||
  fail "plughost.exe play --universe 2 failed"
universes_show 2,8 1=191 2=25 || fail "olad's universes 2 and 8 do not show 191, 25"
universes_show 1,7 1=51 2=255 3=63 || fail "universe 2's levels reached universe 1"

kill -INT "${dmxout_pid}"
status=0
for _ in $(seq 100); do
  kill -0 "${dmxout_pid}" 2>/dev/null || break
  sleep 0.1
done
wait "${dmxout_pid}" || status=$?
dmxout_pid=""
[ "${status}" -eq 0 ] || fail "dmxout.exe ended with ${status} after SIGINT, not 0"
for line in "reading the shared block \"dmx512map_ruk\"" "reading the shared block \"dmx512map_ruk_2\"" \
  "sending Art-Net to ${address}: Port-Addresses 289-290" \
  "sending sACN to each universe's group (multicast): universes 7-8" \
  "stopped without a blackout (--blackout-on-exit sends one): Art-Net to ${address} got nothing after the last frame; sACN to each universe's group (multicast) got the end-of-stream packets"; do
  grep -q "${line}" "${work}/dmxout.log" || fail "dmxout.exe did not say \"${line}\""
done
echo "wine_chain_test: ${kind}: olad received both universes of plughost.exe through dmxout.exe"

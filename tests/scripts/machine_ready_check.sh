#!/usr/bin/env bash
# This machine, which runs the suites, has everything the demo or the suites need: prepare-machine
# would do nothing here, and so would need no sudo.
#
#   machine_ready_check.sh PREPARE_MACHINE demo|tests
#
# Where something is missing the check is skipped (exit 77) on a developer's machine, and fails
# where the suites' peers are required (DMX_REQUIRE_PEER_PLUGINS, as .ci/run sets, or CI=true).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: machine_ready_check.sh PREPARE_MACHINE demo|tests" >&2
  exit 2
fi
output=$("$1" "$2" --dry-run)
echo "${output}"
if [[ "${output}" == *": nothing to do" ]]; then exit 0; fi
if [ -n "${DMX_REQUIRE_PEER_PLUGINS:-}" ] && [ "${DMX_REQUIRE_PEER_PLUGINS}" != 0 ] ||
  [ "${CI:-}" = true ]; then
  exit 1
fi
echo "SKIPPED: scripts/prepare-machine $2 would install something here (above)"
exit 77

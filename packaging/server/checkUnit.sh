#!/usr/bin/env bash
# systemd-analyze verify on the service's unit: its options, sandbox and
# commands as systemd reads them. The program is named by the build's path,
# since this machine need not have the package installed.
# Usage: checkUnit.sh PATH_OF_VXMServer
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d /tmp/vexmoor-unit.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
sed "s|/usr/bin/VXMServer|$program|" "$here/vexmoor-server.service" >"$scratch/vexmoor-server.service"
# Man pages are checked in the package, not in this machine's manual.
systemd-analyze verify --man=no "$scratch/vexmoor-server.service"

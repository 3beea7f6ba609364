#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test (native, page and browser).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"

build="${HEARTHLOG_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

# Tests that open windows need a display; start a private one when there is none.
. "$here/scripts/private_display.sh"
start_private_display
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"

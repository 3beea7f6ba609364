#!/usr/bin/env bash
# The invoke bridge inside the program's own window and page.
set -uo pipefail
. "$(dirname "$0")/common.sh"
mkdir -p "$work/save"
timeout 90 "${offline[@]}" "$SHELL_PROBE" bridge "$work/save"

#!/usr/bin/env bash
# The invoke bridge inside the program's own window and page.
set -uo pipefail
. "$(dirname "$0")/common.sh"
mkdir -p "$work/save"
# Two of its cases wait up to a minute for what a busy machine is slow to tell.
timeout 240 "${offline[@]}" "$SHELL_PROBE" bridge "$work/save"

#!/usr/bin/env bash
# The window goes on drawing and running the page while a command is held up,
# answers calls in order, and ends cleanly when closed during a command.
set -uo pipefail
. "$(dirname "$0")/common.sh"
timeout 90 "$COMMAND_THREAD_PROBE" 2>"$work/err.txt"
status=$?
if [ "$status" != 0 ]; then cat "$work/err.txt"; fail "probe exit status $status"; fi

# A command that never ends when the window closes: the process ends within
# the few seconds' grace, with status 0, and without a crash.
start=$(date +%s)
timeout 60 "$COMMAND_THREAD_PROBE" stuck >"$work/stuck.txt" 2>&1
status=$?
took=$(( $(date +%s) - start ))
grep -q '^closing$' "$work/stuck.txt" || { cat "$work/stuck.txt"; fail "the stuck command was never started"; }
[ "$status" = 0 ] || { cat "$work/stuck.txt"; fail "exit status $status after closing during a stuck command"; }
[ "$took" -lt 40 ] || fail "the program took ${took}s to end"
grep -q FAIL "$work/stuck.txt" && { cat "$work/stuck.txt"; fail "the loop waited"; }
echo "2 passed, 0 failed"

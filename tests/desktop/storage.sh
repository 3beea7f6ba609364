#!/usr/bin/env bash
# The page's local storage survives the window being closed and the program
# started again, also with a run of the real program in between.
set -uo pipefail
. "$(dirname "$0")/common.sh"

value='{"format":10,"note":"한 줄 기록 → 케이스"}'
# The page's start-up update check writes its status lines to the same
# standard output, from the command thread, before or after the probe's own
# answer: the answer is looked for as a whole line.
has_line() { printf '%s\n' "$1" | grep -Fxq -- "$2"; }

out="$(timeout 60 "${offline[@]}" "$SHELL_PROBE" write hearthlog_state_v1 "$value")" || fail "write run failed: $out"
has_line "$out" written || fail "write run said: $out"
wait_helpers_ended

got="$(timeout 60 "${offline[@]}" "$SHELL_PROBE" read hearthlog_state_v1)" || fail "read run failed"
has_line "$got" "$value" || fail "read back '$got', wrote '$value'"
wait_helpers_ended

run_program_once

got="$(timeout 60 "${offline[@]}" "$SHELL_PROBE" read hearthlog_state_v1)" || fail "second read run failed"
has_line "$got" "$value" || fail "after the program ran, read back '$got'"
echo "1 passed, 0 failed"

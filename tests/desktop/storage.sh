#!/usr/bin/env bash
# The page store survives the window being closed and the program started
# again, also with a run of the real program in between. The text goes under
# a recovery key, which the page keeps as it is (the state itself it moves
# into entries).
set -uo pipefail
. "$(dirname "$0")/common.sh"

value='{"format":10,"note":"한 줄 기록 → 케이스"}'
quoted="$(node -e 'process.stdout.write(JSON.stringify(process.argv[1]))' "$value")"
printf "await pageStore('put', 'hearthlog_state_recovery_v1', %s);\nreturn 'ok written';\n" "$quoted" >"$work/write_body.js"
printf "const text = await pageStore('get', 'hearthlog_state_recovery_v1');\nreturn text === %s ? 'ok same' : 'fail: read back ' + text;\n" "$quoted" >"$work/read_body.js"
page_script write "$work/write_body.js"
page_script read "$work/read_body.js"

probe_run write 60 "$work/write.js"
[ "$out" = "ok written" ] || fail "write run said: $out"
probe_run read 60 "$work/read.js"
[ "$out" = "ok same" ] || fail "read run said: $out"

run_program_once

probe_run "second read" 60 "$work/read.js"
[ "$out" = "ok same" ] || fail "after the program ran: $out"
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# What the page says is stored survives a crash or a stop signal right after
# the notice: the whole program (its web engine helpers too) is ended 0.05 s
# after "봉인 완료" or "복구 완료", and a new start finds the record or the
# restored records. Runs each case HEARTHLOG_CRASH_RUNS times (3 by default).
set -uo pipefail
. "$(dirname "$0")/common.sh"

runs="${HEARTHLOG_CRASH_RUNS:-3}"
page_script seal_notice durability/seal_notice.js
page_script restore_notice backup/common.js durability/restore_notice.js
page_script find backup/common.js durability/find.js

# Runs the probe with script $2 in a process group of its own, waits for its
# answer and sends signal $1 to the whole group 0.05 s after it.
run_then_end() {
  local sig="$1" script="$2" pid
  : >"$work/probe.out"
  setsid "${offline[@]}" "$PAGE_SCRIPT_PROBE" "$script" >"$work/probe.out" 2>&1 &
  pid=$!
  for _ in $(seq 9000); do
    grep -Eq '^(ok|fail)' "$work/probe.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  answer="$(grep -E '^(ok|fail)' "$work/probe.out" | head -n 1)"
  sleep 0.05
  kill -"$sig" -- -"$pid" 2>/dev/null
  wait_exit "$pid" 60 || { kill -KILL -- -"$pid" 2>/dev/null; fail "the probe did not end on $sig"; }
  case "$answer" in ok*) ;; *) fail "no answer before $sig: $(tail -n 3 "$work/probe.out")" ;; esac
  wait_helpers_ended
}

passed=0
for sig in KILL TERM; do
  for n in $(seq "$runs"); do
    rm -rf "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    run_then_end "$sig" "$work/seal_notice.js"
    summary="${answer#ok sealed }"
    probe_run find 90 "$work/find.js"
    [ "$out" = "ok 1 | $summary" ] || fail "seal, then SIG$sig (run $n): after the restart: $out"
    passed=$((passed + 1))
  done
done

for n in $(seq "$runs"); do
  rm -rf "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  run_then_end KILL "$work/restore_notice.js"
  probe_run find 90 "$work/find.js"
  case "$out" in "ok 1000 | "*) ;; *) fail "restore, then SIGKILL (run $n): after the restart: $out" ;; esac
  passed=$((passed + 1))
done
echo "$passed passed, 0 failed"

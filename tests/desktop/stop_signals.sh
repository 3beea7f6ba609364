#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C, a closed terminal)
# close the window as the user does: the program ends promptly with exit code
# 0, and what the page stored just before is there in the next run.
set -uo pipefail
. "$(dirname "$0")/common.sh"

for sig in TERM INT HUP; do
  "${offline[@]}" "$HEARTHLOG_BIN" >"$work/$sig.txt" 2>&1 &
  pid=$!
  pids+=("$pid")
  find_main_window "$pid" >/dev/null || { cat "$work/$sig.txt"; fail "SIG$sig: no window"; }
  kill -s "$sig" "$pid"
  wait_exit "$pid" 60 || fail "SIG$sig: the program did not end within 60 s"
  [ "$exit_status" = 0 ] || { cat "$work/$sig.txt"; fail "SIG$sig: exit status $exit_status, not 0"; }
  [ "$(count_main_windows)" = 0 ] || fail "SIG$sig: a window main is left"
  wait_helpers_ended
  echo "SIG$sig: ended with 0"
done

# The same close in the test windows: a value the page stores just before
# SIGTERM is read back by the next run.
cat >"$work/store.js" <<'JS'
localStorage.setItem('hearthlog_signal_probe', 'stored before SIGTERM');
return 'ok stored';
JS
cat >"$work/hold.js" <<'JS'
await new Promise(() => {});
JS
"${offline[@]}" "$PAGE_SCRIPT_PROBE" "$work/store.js" "$work/hold.js" >"$work/probe.txt" 2>&1 &
pid=$!
pids+=("$pid")
for _ in $(seq 600); do grep -qx 'ok stored' "$work/probe.txt" && break; sleep 0.1; done
grep -qx 'ok stored' "$work/probe.txt" || { cat "$work/probe.txt"; fail "the probe did not store"; }
kill -TERM "$pid"
wait_exit "$pid" 60 || fail "probe: did not end within 60 s of SIGTERM"
# Its last script never answered, so the probe itself says 1; a status over
# 128 would mean the signal ended it.
[ "$exit_status" -lt 128 ] || { cat "$work/probe.txt"; fail "probe: ended by the signal ($exit_status)"; }
wait_helpers_ended
got="$(timeout 60 "${offline[@]}" "$SHELL_PROBE" read hearthlog_signal_probe)" || fail "read run failed"
printf '%s\n' "$got" | grep -Fxq 'stored before SIGTERM' || fail "read back '$got'"
echo "a value stored just before SIGTERM was kept"
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# One program per profile. On a session bus a second start hands over to the
# running program, which brings its window to the front, and ends with 0.
# Without a bus the lock in the data folder stops it: it says in a dialog that
# the program is running and ends with 0 once that is closed. Either way the
# first window stays and is the only one; a program that crashed leaves no
# lock behind.
set -uo pipefail
. "$(dirname "$0")/common.sh"

# Starts the program (offline) in the background; its pid is left in `started`.
start_program() {
  "${offline[@]}" "$HEARTHLOG_BIN" >"$work/$1.txt" 2>&1 &
  started=$!
  pids+=("$started")
}

# A visible window of process $1 titled "hearthlog" that is not `main`.
find_notice_window() {
  local pid="$1" w end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    for w in $(xdotool search --all --pid "$pid" --onlyvisible --name '^hearthlog$' 2>/dev/null); do
      xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q '"main"' || { echo "$w"; return 0; }
    done
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits up to 60 s for window $1 to be mapped (viewable).
wait_viewable() {
  local end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
    sleep 0.1
  done
  return 1
}

close_program() {
  "$X11_CLOSE" "$2"
  wait_exit "$1" 60 || fail "$3: the program did not end after its window was closed"
  [ "$exit_status" = 0 ] || fail "$3: exit status $exit_status after close"
  wait_helpers_ended
}

# ---- without a session bus (common.sh points the address at nothing) ----
start_program first
first=$started
win="$(find_main_window "$first")" || { cat "$work/first.txt"; fail "no bus: no first window"; }
[ -f "$XDG_DATA_HOME/co.hearthlog.app/instance.lock" ] || fail "no bus: no lock file in the data folder"

start_program second
second=$started
notice="$(find_notice_window "$second")" || { cat "$work/second.txt"; fail "no bus: the second start showed no dialog"; }
grep -qF "hearthlog가 이미 실행 중이에요." "$work/second.txt" || { cat "$work/second.txt"; fail "no bus: not the running text"; }
[ "$(count_main_windows)" = 1 ] || fail "no bus: $(count_main_windows) windows main beside the dialog"
"$X11_CLOSE" "$notice"
wait_exit "$second" 60 || fail "no bus: the second start did not end after its dialog was closed"
[ "$exit_status" = 0 ] || fail "no bus: the second start ended with $exit_status"
kill -0 "$first" 2>/dev/null || fail "no bus: the first program ended"
[ "$(count_main_windows)" = 1 ] || fail "no bus: $(count_main_windows) windows main after the second start"
xdotool search --all --pid "$first" --onlyvisible --name '^hearthlog$' | grep -qx "$win" ||
  fail "no bus: the first window is gone"
close_program "$first" "$win" "no bus"
echo "no bus: the second start said so and ended, the first window stayed"

# A start right as the window closes waits for the program on its way out
# and opens its own window, not the dialog.
start_program closing
closing=$started
win="$(find_main_window "$closing")" || fail "closing: no window"
"$X11_CLOSE" "$win"
start_program reopened
reopened=$started
wait_exit "$closing" 60 || fail "closing: the program did not end"
win="$(find_main_window "$reopened")" || { cat "$work/reopened.txt"; fail "closing: no window for the start after the close"; }
close_program "$reopened" "$win" "reopened"
echo "no bus: a start right after a close opened its window"

# A crash (SIGKILL) leaves no lock: the next start opens its window.
start_program crashed
crashed=$started
find_main_window "$crashed" >/dev/null || fail "crash: no window"
kill -KILL "$crashed"
wait_exit "$crashed" 30 || fail "crash: the program did not end on SIGKILL"
wait_helpers_ended
start_program after_crash
after=$started
win="$(find_main_window "$after")" || { cat "$work/after_crash.txt"; fail "crash: no window after a crash"; }
close_program "$after" "$win" "after a crash"
echo "no bus: a crashed program left no lock"

# A record sealed in the running window after a second start is there after a
# restart: the second start never loaded a page that could write over it.
page_script seal_after records/seal_after_second_start.js
page_script verify backup/common.js records/verify.js
"${offline[@]}" "$PAGE_SCRIPT_PROBE" --one-per-profile "$work/seal_after.js" >"$work/sealer.txt" 2>&1 &
sealer=$!
pids+=("$sealer")
win="$(find_main_window "$sealer")" || { cat "$work/sealer.txt"; fail "seal: no window"; }
start_program late
late=$started
notice="$(find_notice_window "$late")" || { cat "$work/late.txt"; fail "seal: the second start showed no dialog"; }
# A stop signal closes the dialog as its button does.
kill -TERM "$late"
wait_exit "$late" 60 || fail "seal: the second start did not end on SIGTERM"
[ "$exit_status" = 0 ] || fail "seal: the second start ended with $exit_status on SIGTERM"
xdotool windowsize "$win" 500 680
wait_exit "$sealer" 90 || fail "seal: the sealing window did not end"
[ "$exit_status" = 0 ] || { cat "$work/sealer.txt"; fail "seal: the seal run ended with $exit_status"; }
wait_helpers_ended
probe_run verify 90 "$work/verify.js"
expected="ok 무결성 확인 | Host Ed25519 기기서명과 리비전 체인이 확인됐어요. | this device | 재시작 후에도 남는 기록 <b>"
[ "$out" = "$expected" ] || fail "seal: expected: $expected"
echo "no bus: a record sealed after a second start was kept"

# ---- on a session bus of this test's own ----
dbus-daemon --session --address="unix:path=$work/bus" --nofork --nosyslog --print-address=1 \
  >"$work/bus.txt" 2>/dev/null &
pids+=("$!")
for _ in $(seq 600); do [ -s "$work/bus.txt" ] && break; sleep 0.05; done
[ -s "$work/bus.txt" ] || fail "no session bus for the test"
export DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus.txt")"

start_program first_bus
first=$started
win="$(find_main_window "$first")" || { cat "$work/first_bus.txt"; fail "bus: no first window"; }
# Taken off the screen (as when minimised): the second start must bring it back.
xdotool windowunmap "$win"
for _ in $(seq 300); do xwininfo -id "$win" | grep -q 'IsUnMapped' && break; sleep 0.1; done
timeout 90 "${offline[@]}" "$HEARTHLOG_BIN" >"$work/second_bus.txt" 2>&1
status=$?
[ "$status" = 0 ] || { cat "$work/second_bus.txt"; fail "bus: the second start ended with $status"; }
wait_viewable "$win" || fail "bus: the second start did not bring the first window back"
kill -0 "$first" 2>/dev/null || fail "bus: the first program ended"
[ "$(count_main_windows)" = 1 ] || fail "bus: $(count_main_windows) windows main after the second start"
close_program "$first" "$win" "bus"
echo "bus: the second start brought the first window to the front and ended"

echo "1 passed, 0 failed"

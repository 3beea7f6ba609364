#!/usr/bin/env bash
# Starts the real program: the leftover beside it goes, the window `main`
# opens with its title and size, the page loads in a live web process, and
# closing the window ends the program.
set -uo pipefail
. "$(dirname "$0")/common.sh"

mkdir -p "$work/bin"
cp "$HEARTHLOG_BIN" "$work/bin/hearthlog"
echo "old build" > "$work/bin/hearthlog.exe.old"

"${offline[@]}" "$work/bin/hearthlog" >"$work/out.txt" 2>&1 &
pid=$!
pids+=("$pid")
win="$(find_main_window "$pid")" || { cat "$work/out.txt"; fail "no window main"; }
echo "window $win"

[ ! -e "$work/bin/hearthlog.exe.old" ] || fail "leftover hearthlog.exe.old still there"

info="$(xwininfo -id "$win")"
width="$(awk '/Width:/ {print $2}' <<<"$info")"
height="$(awk '/Height:/ {print $2}' <<<"$info")"
[ "$width" = 460 ] && [ "$height" = 680 ] || fail "window is ${width}x${height}, not 460x680"
[ "$(xdotool getwindowname "$win")" = hearthlog ] || fail "title is not hearthlog"
# Resizable: no fixed maximum size in the size hints.
if xprop -id "$win" WM_NORMAL_HINTS | grep -q "program specified maximum size"; then fail "window is not resizable"; fi

# The page is served and shown by a live web process.
for _ in $(seq 600); do
  pgrep -P "$pid" -f WebKitWebProcess >/dev/null && break
  sleep 0.1
done
pgrep -P "$pid" -f WebKitWebProcess >/dev/null || fail "no web process"
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
pgrep -P "$pid" -f WebKitWebProcess >/dev/null || fail "the web process ended"
if grep -q "web process ended" "$work/out.txt"; then cat "$work/out.txt"; fail "web process crashed"; fi

"$X11_CLOSE" "$win"
wait_exit "$pid" 60 || fail "the program did not end after its window was closed"
[ "$exit_status" = 0 ] || { cat "$work/out.txt"; fail "exit status $exit_status after close"; }

# A folder named like the leftover stays, and the window opens all the same.
# Standard output is a pipe whose reader has gone: the update check's status
# lines must not end the program.
mkdir "$work/bin/hearthlog.exe.old"
"${offline[@]}" "$work/bin/hearthlog" 2>"$work/out2.txt" > >(true) &
pid=$!
pids+=("$pid")
win="$(find_main_window "$pid")" || { cat "$work/out2.txt"; fail "no window with a leftover folder"; }
[ -d "$work/bin/hearthlog.exe.old" ] || fail "the folder hearthlog.exe.old was removed"
sleep 5
kill -0 "$pid" 2>/dev/null || fail "the program ended when its standard output was closed"
"$X11_CLOSE" "$win"
wait_exit "$pid" 60 || fail "the second run did not end after close"
[ "$exit_status" = 0 ] || fail "second run exit status $exit_status"

# Without a display the window cannot be made: a fatal stop with exit code 101.
env -u DISPLAY -u WAYLAND_DISPLAY "${offline[@]}" "$work/bin/hearthlog" >"$work/out3.txt" 2>&1
status=$?
[ "$status" = 101 ] || fail "exit status $status without a display, not 101"
grep -q "error while running the application: cannot open the display" "$work/out3.txt" ||
  { cat "$work/out3.txt"; fail "no fatal-stop line"; }

echo "1 passed, 0 failed"

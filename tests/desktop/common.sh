# Shared by the desktop tests: a display, private data folders, clean-up, and
# runs of the program and of the page script probe.
desktop_dir="$(dirname "${BASH_SOURCE[0]}")"
if [ -z "${DISPLAY:-}" ]; then
  echo "no display (scripts/test.sh and .ci/run start Xvfb)"
  exit 77
fi
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export GSETTINGS_BACKEND=memory
mkdir -p "$HOME"
# The program is one per session bus: the tests keep off the user's bus (a
# running program there would take their starts over) and off the
# accessibility bus. Without a bus the lock in the data folder guards.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" NO_AT_BRIDGE=1

# The page checks for updates when it starts: the program runs in a network
# namespace of its own where one is to be had, so no test reaches outside.
offline=()
if unshare -n true 2>/dev/null; then offline=(unshare -n); fi

fail() {
  echo "FAIL: $*"
  exit 1
}

# Limits below are upper bounds for a slow, busy machine (two busy cores):
# each wait ends as soon as what it waits for is there.

# The visible top-level window of process $1 titled "hearthlog" with role "main"
# (60 s at most).
find_main_window() {
  local pid="$1" w end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ]; do
    for w in $(xdotool search --all --pid "$pid" --onlyvisible --name '^hearthlog$' 2>/dev/null); do
      if xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q '"main"'; then
        echo "$w"
        return 0
      fi
    done
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The number of visible windows `main` titled "hearthlog", of any process.
count_main_windows() {
  local n=0 w
  for w in $(xdotool search --all --onlyvisible --name '^hearthlog$' 2>/dev/null); do
    if xprop -id "$w" WM_WINDOW_ROLE 2>/dev/null | grep -q '"main"'; then n=$((n + 1)); fi
  done
  echo "$n"
}

# Waits up to $2 seconds for process $1 (a child of this shell) to end and
# sets exit_status; fails when it is still running.
wait_exit() {
  local pid="$1" end=$((SECONDS + $2))
  while [ "$SECONDS" -le "$end" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ]; then
      wait "$pid"
      exit_status=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits until the web engine's helper processes of this test's runs have
# ended. They outlive the window and write the page's storage to disk as they
# end: a run started before that may read the storage as it was, and what they
# were still writing may be lost.
. "$(dirname "${BASH_SOURCE[0]}")/engine_helpers.sh"
wait_helpers_ended() {
  engine_helpers_ended || fail "the web engine's helper processes did not end after the window"
}

# Runs the real program once (offline): waits for its window, closes it and
# waits for the process and its helpers to end.
run_program_once() {
  "${offline[@]}" "$HEARTHLOG_BIN" >"$work/out.txt" 2>&1 &
  local pid=$! win
  pids+=("$pid")
  win="$(find_main_window "$pid")" || { cat "$work/out.txt"; fail "no window"; }
  sleep 1
  "$X11_CLOSE" "$win"
  wait_exit "$pid" 60 || fail "the program did not end"
  wait_helpers_ended
}

# Writes $work/NAME.js: the page store access of the browser tests, the page
# helpers of records/common.js, then the files named (paths below this folder).
page_script() {
  local name="$1"
  shift
  (cd "$desktop_dir" && cat ../../frontend/tests/browser/page_store.js records/common.js "$@") >"$work/$name.js" \
    || fail "cannot write $name.js"
}

# Runs the page script probe (offline, at most SECS seconds) with the rest of
# the arguments; its last line, the last script's answer, is left in `out`
# and shown as "NAME run: ...". Returns once the run's helpers have ended.
probe_run() {
  local name="$1" secs="$2"
  shift 2
  out="$(timeout "$secs" "${offline[@]}" "$PAGE_SCRIPT_PROBE" "$@" | tail -n 1)" || fail "$name run: $out"
  echo "$name run: $out"
  wait_helpers_ended
}

# Seals a record in the window, then backs everything up through the host's
# save dialog into $work/saves and deletes it all; the backup's path is left
# in `file`.
seal_back_up_and_wipe() {
  page_script seal records/seal.js
  page_script backup_wipe backup/common.js backup/backup_wipe.js
  mkdir -p "$work/saves"
  probe_run seal 90 "$work/seal.js"
  case "$out" in "ok "*" host-ed25519-v1 signed") ;; *) fail "seal run said: $out" ;; esac
  probe_run backup 120 --save-dir "$work/saves" "$work/backup_wipe.js"
  file="${out#ok }"
  case "$file" in "$work/saves/hearthlog_backup_"*.json) ;; *) fail "backup run said: $out" ;; esac
  [ -s "$file" ] || fail "no backup file at $file"
}

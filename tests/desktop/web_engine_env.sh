#!/usr/bin/env bash
# The window's web process runs with the system's allocator (Malloc=1 in its
# environment), also when the program was started without it.
set -uo pipefail
. "$(dirname "$0")/common.sh"
printf '%s\n' "await new Promise((r) => setTimeout(r, 4000)); return 'ok';" >"$work/wait.js"
env -u Malloc timeout 120 "${offline[@]}" "$PAGE_SCRIPT_PROBE" "$work/wait.js" >"$work/out.txt" 2>&1 &
pids+=($!)
found=""
for _ in $(seq 600); do
  for p in $(pgrep '^WebKitWebProces'); do
    env_of="$(tr '\0' '\n' 2>/dev/null <"/proc/$p/environ")"
    grep -qxF "XDG_DATA_HOME=$XDG_DATA_HOME" <<<"$env_of" || continue
    found="$p"
    grep -qx 'Malloc=1' <<<"$env_of" || fail "web process $p runs without Malloc=1"
  done
  [ -n "$found" ] && break
  sleep 0.1
done
[ -n "$found" ] || fail "no web process of the window"
wait_exit "${pids[0]}" 90 || fail "the window did not close"
[ "$exit_status" = 0 ] || fail "the page said: $(cat "$work/out.txt")"
echo "1 passed, 0 failed"

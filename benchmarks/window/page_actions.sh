#!/usr/bin/env bash
# The page at many records in the real window: for each count, seeds that many
# records sealed and signed with the device key (one revision each) into the
# page store, starts the window (page_script_probe, offline, under a private
# Xvfb when no display is set) and prints the medians from the click to the
# next drawn frame for the records tab, the home tab and the composer opened
# on the records tab, the DOM nodes on the records tab, and the web process's
# private memory (Private_Clean + Private_Dirty) once the page is idle.
# Run by hand (not a test); needs a build with the desktop tests.
#   benchmarks/window/page_actions.sh [BUILD_DIR] [COUNTS] [RUNS]   (COUNTS: 1000,20000)
set -euo pipefail
window="$(cd "$(dirname "$0")" && pwd)"
here="$window/../startup"
build="$(cd "${1:-$window/../../build}" && pwd)"
counts="${2:-1000,20000}"
runs="${3:-3}"

. "$here/common.sh"

# Private memory of the web processes under process $1, in MiB.
private_mib() {
  local total=0 pid kb
  for pid in $(pgrep -f WebKitWebProcess); do
    grep -qs "" "/proc/$pid/smaps_rollup" || continue
    [ "$(ps -o ppid= -p "$pid" | tr -d ' ')" = "$1" ] || continue
    kb=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$pid/smaps_rollup")
    total=$((total + kb))
  done
  echo $((total / 1024))
}

printf '| records | records tab | home tab | composer on records | DOM nodes | web process private |\n|---|---|---|---|---|---|\n'
for count in ${counts//,/ }; do
  seed_profile "n$count" "$count"
  use_profile "n$count"
  { printf 'globalThis.RUNS = %s;\n' "$runs"; cat "$window/page_actions.js"; } >"$work/actions.js"
  "${offline[@]}" "$probe" --at-start "$here/monitor.js" "$work/actions.js" >"$work/out.txt" &
  runner=$!
  memory=0
  while kill -0 "$runner" 2>/dev/null; do
    probe_pid=$(pgrep -n -f "page_script_probe --at-start" || true)
    if [ -n "$probe_pid" ]; then
      m=$(private_mib "$probe_pid")
      [ "$m" -gt 0 ] && memory=$m
    fi
    sleep 0.5
  done
  wait "$runner" || true
  out="$(tail -n 1 "$work/out.txt")"
  case "$out" in ok*) ;; *) echo "run failed: $out" >&2; exit 1 ;; esac
  set -- $out
  printf '| %s | %s ms | %s ms | %s ms | %s | %s MiB |\n' "$count" "$2" "$3" "$4" "$5" "$memory"
done

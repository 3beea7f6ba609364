#!/usr/bin/env bash
# The page at many records in the real window: for each count, seeds that many
# records sealed and signed with the device key (one revision each) into the
# page store (all before anything is timed), then starts the window
# (page_script_probe, offline, under a private Xvfb when no display is set)
# RUNS times for each count, the counts taking turns, and prints the medians
# from the click to the next drawn frame for the records tab, the home tab
# and the composer opened on the records tab (three of each in every start,
# after the first save of the start has committed), the DOM nodes on the
# records tab, and the web process's private memory (Private_Clean +
# Private_Dirty) once the page is idle. RUNS is made odd (one more when even).
# Run by hand (not a test); needs a build with the desktop tests.
#   benchmarks/window/page_actions.sh [BUILD_DIR] [COUNTS] [RUNS]   (COUNTS: 1000,20000; RUNS: 3)
set -euo pipefail
window="$(cd "$(dirname "$0")" && pwd)"
here="$window/../startup"
build="$(cd "${1:-$window/../../build}" && pwd)"
counts="${2:-1000,20000}"
runs="${3:-3}"
[ $((runs % 2)) = 1 ] || { runs=$((runs + 1)); echo "RUNS made odd: $runs" >&2; }
per_start=3

. "$here/common.sh"

# Private memory of the web processes under process $1, in MiB.
private_mib() {
  local total=0 pid kb
  for pid in $(pgrep -f WebKitWebProcess); do
    grep -qs "" "/proc/$pid/smaps_rollup" || continue
    [ "$(ps -o ppid= -p "$pid" | tr -d ' ')" = "$1" ] || continue
    kb=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$pid/smaps_rollup" 2>/dev/null) || kb=0  # gone meanwhile
    total=$((total + kb))
  done
  echo $((total / 1024))
}

# One start of profile n$1: appends its times to $work/n$1.{records,home,composer}
# (one a line), its DOM nodes to .nodes and the idle memory to .memory.
one_start() {
  local count="$1" runner probe_pid m memory=0 out
  use_profile "n$count"
  "${offline[@]}" "$probe" --at-start "$here/monitor.js" "$work/actions.js" >"$work/out.txt" &
  runner=$!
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
  case "$out" in ok*) ;; *) echo "run failed at $count records: $out" >&2; exit 1 ;; esac
  set -- $out
  tr ',' '\n' <<<"$2" >>"$work/n$count.records"
  tr ',' '\n' <<<"$3" >>"$work/n$count.home"
  tr ',' '\n' <<<"$4" >>"$work/n$count.composer"
  echo "$5" >>"$work/n$count.nodes"
  echo "$memory" >>"$work/n$count.memory"
}

# Set-up first, untimed: every profile seeded.
for count in ${counts//,/ }; do seed_profile "n$count" "$count"; done
{ printf 'globalThis.RUNS = %s;\n' "$per_start"; cat "$window/page_actions.js"; } >"$work/actions.js"
for _ in $(seq "$runs"); do
  for count in ${counts//,/ }; do one_start "$count"; done
done

echo "medians of $((runs * per_start)) clicks each ($runs starts of each count, taking turns)"
printf '| records | records tab | home tab | composer on records | DOM nodes | web process private |\n|---|---|---|---|---|---|\n'
for count in ${counts//,/ }; do
  printf '| %s | %s ms | %s ms | %s ms | %s | %s MiB |\n' "$count" "$(median <"$work/n$count.records")" \
    "$(median <"$work/n$count.home")" "$(median <"$work/n$count.composer")" \
    "$(median <"$work/n$count.nodes")" "$(median <"$work/n$count.memory")"
done

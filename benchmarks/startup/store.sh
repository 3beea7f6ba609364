#!/usr/bin/env bash
# The page store at many signed one-revision records in the real window: the
# size on disk, the time of one save (a tab switch, written until stored), the
# first save after a start (every re-verified record written), one seal (the
# signature step's confirm click to the committed write), and the start-up to
# the stored state read (the first verify call) and to the end of
# re-verification, for each count. Every profile is seeded first; then RUNS
# rounds each start every profile in turn (no records, then each count), so
# a change in the machine's load falls on all of them alike. Each round's
# seal adds one record to its profile. RUNS is made odd (one more when even).
# Run by hand (not a test); needs a build with the desktop tests
# (page_script_probe), node and Xvfb when no display is set.
#   benchmarks/startup/store.sh [BUILD_DIR] [COUNTS] [RUNS]   (COUNTS: 1000,5000,20000; RUNS: 3)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
counts="${2:-1000,5000,20000}"
runs="${3:-3}"
[ $((runs % 2)) = 1 ] || { runs=$((runs + 1)); echo "RUNS made odd: $runs" >&2; }
saves_per_start=3

. "$here/common.sh"

# Set-up, untimed: the profiles, each seeded and started once.
use_profile none
"$invoke" get_device_signer_info >/dev/null
one_run none >/dev/null  # warm-up: the web view's caches
for count in ${counts//,/ }; do
  seed_profile "n$count" "$count"
  du -sb "$XDG_DATA_HOME" | cut -f1 >"$work/n$count.size"
done
{ printf 'globalThis.SAVE_RUNS = %s;\n' "$saves_per_start"; cat "$here/save_times.js"; } >"$work/save.js"
{ printf 'globalThis.SEAL_RUNS = 1;\n'; cat "$here/seal_times.js"; } >"$work/seal.js"

# One round for profile n$1: a timed start, a start timing saves, a start
# timing the first save and a seal.
one_round() {
  local count="$1" saves seals
  one_run "n$count" >>"$work/n$count.starts"
  use_profile "n$count"
  saves="$("${offline[@]}" "$probe" --at-start "$here/monitor.js" "$work/save.js" | tail -n 1)"
  case "$saves" in ok*) ;; *) echo "save run failed: $saves" >&2; exit 1 ;; esac
  printf '%s\n' ${saves#ok } >>"$work/n$count.saves"
  seals="$("${offline[@]}" "$probe" --at-start "$here/monitor.js" "$work/seal.js" | tail -n 1)"
  case "$seals" in ok*) ;; *) echo "seal run failed: $seals" >&2; exit 1 ;; esac
  set -- ${seals#ok }
  echo "$1" >>"$work/n$count.first"
  echo "$2" >>"$work/n$count.seals"
}

: >"$work/none.txt"
for _ in $(seq "$runs"); do
  one_run none >>"$work/none.txt"
  for count in ${counts//,/ }; do one_round "$count"; done
done

echo "no records: start-up $(cut -d' ' -f1 "$work/none.txt" | median) ms (median of $runs)"
for count in ${counts//,/ }; do
  size=$(cat "$work/n$count.size")
  awk '{print $1 - $2}' "$work/n$count.starts" >"$work/read.txt"
  echo "$count signed records: $((size / 1024)) KiB on disk (data folder);" \
    "start-up to the state read $(median <"$work/read.txt") ms, to the end of re-verification" \
    "$(cut -d' ' -f1 "$work/n$count.starts" | median) ms (medians of $runs);" \
    "one save $(median <"$work/n$count.saves") ms (median of $((runs * saves_per_start)));" \
    "first save after a start $(median <"$work/n$count.first") ms;" \
    "one seal $(median <"$work/n$count.seals") ms (medians of $runs)"
done

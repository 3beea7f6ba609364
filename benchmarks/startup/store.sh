#!/usr/bin/env bash
# The page store at many signed one-revision records in the real window: the
# size on disk, the time of one save (a tab switch, written until stored), the
# first save after a start (every re-verified record written), one seal (the
# signature step's confirm click to the committed write), and the start-up to
# the stored state read (the first verify call) and to the end of
# re-verification, for each count. Run by hand (not a test); needs a build with the desktop
# tests (page_script_probe), node and Xvfb when no display is set.
#   benchmarks/startup/store.sh [BUILD_DIR] [COUNTS] [RUNS]   (COUNTS: 1000,5000,20000)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
counts="${2:-1000,5000,20000}"
runs="${3:-3}"

. "$here/common.sh"

use_profile none
"$invoke" get_device_signer_info >/dev/null
one_run none >/dev/null  # warm-up: the web view's caches
: >"$work/none.txt"
for i in $(seq "$runs"); do one_run none >>"$work/none.txt"; done
echo "no records: start-up $(cut -d' ' -f1 "$work/none.txt" | median) ms"

for count in ${counts//,/ }; do
  seed_profile "n$count" "$count"
  size=$(du -sb "$XDG_DATA_HOME" | cut -f1)
  : >"$work/many.txt"
  for i in $(seq "$runs"); do one_run "n$count" >>"$work/many.txt"; done
  { printf 'globalThis.SAVE_RUNS = %s;\n' "$((runs * 2))"; cat "$here/save_times.js"; } >"$work/save.js"
  saves="$("${offline[@]}" "$probe" --at-start "$here/monitor.js" "$work/save.js" | tail -n 1)"
  case "$saves" in ok*) ;; *) echo "save run failed: $saves" >&2; exit 1 ;; esac
  { printf 'globalThis.SEAL_RUNS = %s;\n' "$runs"; cat "$here/seal_times.js"; } >"$work/seal.js"
  seals="$("${offline[@]}" "$probe" --at-start "$here/monitor.js" "$work/seal.js" | tail -n 1)"
  case "$seals" in ok*) ;; *) echo "seal run failed: $seals" >&2; exit 1 ;; esac
  set -- ${seals#ok }
  first=$1
  shift
  awk '{print $1 - $2}' "$work/many.txt" >"$work/read.txt"
  echo "$count signed records: $((size / 1024)) KiB on disk (data folder);" \
    "start-up to the state read $(median <"$work/read.txt") ms, to the end of re-verification" \
    "$(cut -d' ' -f1 "$work/many.txt" | median) ms (medians of $runs);" \
    "one save $(printf '%s\n' ${saves#ok } | median) ms (median of $((runs * 2)));" \
    "first save after a start $first ms; one seal $(printf '%s\n' "$@" | median) ms (median of $runs)"
done

#!/usr/bin/env bash
# Start-up re-verification in the real window: from the program's start to
# the page's "state loaded" (stored state loaded and every record re-verified
# against the device key), with N signed records beside the same start with
# none. Run by hand (not a test); needs a build with the desktop tests
# (page_script_probe), node and Xvfb when no display is set.
#   benchmarks/startup/reverify.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
count="${2:-1000}"
runs="${3:-7}"
probe="$build/tests/desktop/page_script_probe"
invoke="$build/hearthlog-invoke"
[ -x "$probe" ] && [ -x "$invoke" ] || { echo "build $build first (page_script_probe, hearthlog-invoke)"; exit 2; }

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/../../scripts/private_display.sh"
start_private_display
offline=()
if unshare -n true 2>/dev/null; then offline=(unshare -n); fi

use_profile() {
  export HOME="$work/$1/home" XDG_DATA_HOME="$work/$1/data" XDG_CONFIG_HOME="$work/$1/config"
  export XDG_CACHE_HOME="$work/$1/cache" TMPDIR="$work/$1/tmp" GSETTINGS_BACKEND=memory
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
}

# The profile with records: the device key first, then the signed state put
# into the window's local storage.
use_profile many
"$invoke" get_device_signer_info >/dev/null
node "$here/seed_signed_state.mjs" "$invoke" "$count" "$work/state.json"
{
  printf 'const text = '
  node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(process.argv[1], "utf8")))' "$work/state.json"
  printf ';\nlocalStorage.setItem("hearthlog_state_v1", text);\n'
  printf 'return localStorage.getItem("hearthlog_state_v1") === text ? "ok" : "fail: not stored";\n'
} >"$work/store.js"
"${offline[@]}" "$probe" "$work/store.js" | tail -n 1 | grep -q '^ok' || { echo "could not store the state"; exit 1; }
use_profile none
"$invoke" get_device_signer_info >/dev/null

# One start: prints "TOTAL_MS SPAN_MS VERIFIES WAITING_MS BETWEEN_MS" (start to
# loaded; first verify call to loaded; the calls' time in the bridge and the
# native side, while any call is on its way; the page's own time while none is).
one_run() {
  use_profile "$1"
  local start out
  start="$(date +%s%3N)"
  out="$("${offline[@]}" "$probe" --at-start "$here/monitor.js" "$here/wait_loaded.js" | tail -n 1)"
  case "$out" in ok*) ;; *) echo "run failed: $out" >&2; exit 1 ;; esac
  set -- $out
  local span=0
  [ "$4" != 0 ] && span=$(($2 - $4))
  echo "$(($2 - start)) $span $3 $5 $6"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

one_run none >/dev/null  # warm-up: the web view's caches
one_run many >/dev/null
: >"$work/none.txt"
: >"$work/many.txt"
for i in $(seq "$runs"); do
  one_run none >>"$work/none.txt"
  one_run many >>"$work/many.txt"
done
none_total=$(cut -d' ' -f1 "$work/none.txt" | median)
many_total=$(cut -d' ' -f1 "$work/many.txt" | median)
many_span=$(cut -d' ' -f2 "$work/many.txt" | median)
verifies=$(cut -d' ' -f3 "$work/many.txt" | median)
waiting=$(cut -d' ' -f4 "$work/many.txt" | median)
between=$(cut -d' ' -f5 "$work/many.txt" | median)
echo "start-up to the end of re-verification in the window (medians of $runs alternating runs):"
echo "  no records:          $none_total ms"
echo "  $count signed records: $many_total ms ($verifies verify calls; first call to the end $many_span ms)"
echo "  difference:          $((many_total - none_total)) ms"
echo "  of the verify calls: $waiting ms with a call on its way, $between ms of the page's work with none"

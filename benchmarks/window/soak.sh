#!/usr/bin/env bash
# Soak of the real window: EXPORTS PDF exports of a seeded case through the
# preview and the host's save dialog and as many records sealed through the
# composer, while the window is resized now and then, with core dumps on.
# Prints the counts reached, and for a crash the backtrace of every thread
# of the core (gdb) with the crashing thread first.
# Run by hand (not a test); needs a build with the desktop tests.
#   benchmarks/window/soak.sh [BUILD_DIR] [EXPORTS] [LOAD] [KEEP_DIR]
# LOAD: quiet (default), build (the sources rebuilt from scratch with -j8 in a
# loop beside the soak) or busy (one busy loop per core). Cores and the run's
# logs are kept in KEEP_DIR (default: a new folder under /tmp).
# Environment set for the run (for example Malloc=1) reaches the program.
set -uo pipefail
window="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$window/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
exports="${2:-200}"
load="${3:-quiet}"
keep="${4:-$(mktemp -d /tmp/hearthlog-soak.XXXXXX)}"
per_round=$((exports < 10 ? exports : 10))
probe="$build/tests/desktop/page_script_probe"
[ -x "$probe" ] || { echo "build $build first (page_script_probe)"; exit 2; }
mkdir -p "$keep"
keep="$(cd "$keep" && pwd)"

work="$(mktemp -d)"
load_pids=()
xvfb_pid=""
resizer=""
sweeper=""
cleanup() {
  [ -n "$resizer" ] && kill "$resizer" 2>/dev/null
  [ -n "$sweeper" ] && kill "$sweeper" 2>/dev/null
  for p in "${load_pids[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM
. "$root/scripts/private_display.sh"
start_private_display
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export GSETTINGS_BACKEND=memory DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" NO_AT_BRIDGE=1
mkdir -p "$HOME" "$work/saves"
offline=()
if unshare -n true 2>/dev/null; then offline=(unshare -n); fi

# Cores: the kernel's pattern is the machine's; with a relative pattern the
# core lands in the crashing process's folder, which is ours here.
ulimit -c unlimited
pattern="$(cat /proc/sys/kernel/core_pattern)"
case "$pattern" in
  /* | "|"*) echo "note: core_pattern is '$pattern': cores go there, not to $keep" ;;
esac

start_load() {
  case "$load" in
    quiet) ;;
    build)
      mkdir -p "$work/load-src"
      git -C "$root" archive HEAD | tar -x -C "$work/load-src"
      ln -s "$root/frontend/node_modules" "$work/load-src/frontend/node_modules"
      setsid bash -c "while :; do rm -rf '$work/load-build'; cmake -S '$work/load-src' -B '$work/load-build' \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null 2>&1; cmake --build '$work/load-build' -j8 >/dev/null 2>&1; done" &
      load_pids+=("$!")
      ;;
    busy)
      for _ in $(seq "$(nproc)"); do
        setsid bash -c 'while :; do :; done' &
        load_pids+=("$!")
      done
      ;;
    *) echo "unknown load: $load"; exit 2 ;;
  esac
}

# Resizes the probe's window every 0.5 to 2 s while it runs.
resize_loop() {
  local pid="$1" win="" sizes=("460 680" "900 700" "380 520" "1200 900" "640 480") i=0
  for _ in $(seq 300); do
    win="$(xdotool search --all --pid "$pid" --onlyvisible --name '^hearthlog$' 2>/dev/null | head -n 1)"
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || return 0
  while kill -0 "$pid" 2>/dev/null; do
    # shellcheck disable=SC2086
    xdotool windowsize "$win" ${sizes[$((i % ${#sizes[@]}))]} 2>/dev/null || true
    i=$((i + 1))
    sleep "$(awk -v r=$RANDOM 'BEGIN {printf "%.2f", 0.5 + 1.5 * r / 32767}')"
  done
}

# Each export proposes the same name: the saved file is taken away (and
# counted) once written, so that the next save is not asked to replace it.
sweep_loop() {
  local n=0
  while :; do
    n=$((n + $(find "$work/saves" -name '*.pdf' ! -newermt '-1 seconds' -print -delete | wc -l)))
    echo "$n" >"$work/pdf_count"
    sleep 0.3
  done
}

helpers="$root/tests/desktop"
rounds=$(((exports + per_round - 1) / per_round))
cat "$root/frontend/tests/browser/page_store.js" "$helpers/records/common.js" >"$work/helpers.js"
{ cat "$work/helpers.js"; cat "$helpers/report/seed.js"; } >"$work/seed.js"
files=()
for r in $(seq 0 $((rounds - 1))); do
  { cat "$work/helpers.js"; printf 'const ROUND = %d, ROUND_EXPORTS = %d;\n' "$r" "$per_round"
    cat "$window/soak_round.js"; } >"$work/round$r.js"
  files+=("$work/round$r.js")
done

# The engine's helpers write the page's storage as they end, after the window.
. "$window/../../tests/desktop/engine_helpers.sh"

cd "$keep" || exit 2
seeded="$("${offline[@]}" "$probe" "$work/seed.js" 2>/dev/null | tail -n 1)"
[ "$seeded" = "ok seeded" ] || { echo "could not seed the case: $seeded"; exit 1; }
engine_helpers_ended || true
start_load
start="$(date +%s)"
"${offline[@]}" "$probe" --save-dir "$work/saves" "${files[@]}" >"$keep/probe.out" 2>"$keep/probe.err" &
runner=$!
# unshare runs the probe in its own place: $runner is the probe.
resize_loop "$runner" &
resizer=$!
sweep_loop &
sweeper=$!
wait "$runner"
status=$?
secs=$(($(date +%s) - start))
loadavg="$(cut -d ' ' -f 1-3 /proc/loadavg)"
kill "$resizer" 2>/dev/null
resizer=""

last="$(grep -E '^(ok|fail)' "$keep/probe.out" | tail -n 1)"
done_exports=0 done_seals=0
ok_line="$(grep -E '^ok [0-9]+ [0-9]+$' "$keep/probe.out" | tail -n 1)"
[ -n "$ok_line" ] && read -r _ done_exports done_seals <<<"$ok_line"
sleep 1.5
kill "$sweeper" 2>/dev/null
sweeper=""
pdfs=$(($(cat "$work/pdf_count" 2>/dev/null || echo 0) + $(find "$work/saves" -name '*.pdf' | wc -l)))
echo "load $load: $done_exports exports and $done_seals seals confirmed of $exports each, in $secs s;" \
  "exit status $status; last answer: ${last:-none}; PDF files written: $pdfs; load average at the end: $loadavg"
cores=$(find "$keep" -maxdepth 1 -name 'core*' -type f)
if [ -z "$cores" ]; then
  echo "cores: none"
else
  for core in $cores; do
    exe="$(file -b "$core" | sed -n "s/.*execfn: '\([^']*\)'.*/\1/p")"
    [ -n "$exe" ] || exe="$probe"
    echo "core: $core ($exe)"
    gdb -batch -q -ex 'info threads' -ex 'bt 40' -ex 'thread apply all bt 25' "$exe" "$core" >"$core.bt.txt" 2>&1
    sed -n '1,80p' "$core.bt.txt"
  done
fi
[ "$status" = 0 ] && [ -z "$cores" ]

#!/usr/bin/env bash
# Creating a case over N signed records in the real window: seeds N records
# sealed and signed with the device key (three revisions each) into the
# page's store, starts the window (page_script_probe, offline, under a
# private Xvfb when no display is set) and creates a case RUNS times,
# printing the median time from the click to the created notice and the
# share of the engine calls' round trips (bridge, native decode, ranking).
# Run by hand (not a test); needs a build with the desktop tests.
#   benchmarks/window/create_case.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$here/../.."
build="$(cd "${1:-$repo/build}" && pwd)"
count="${2:-1000}"
runs="${3:-5}"
probe="${PAGE_SCRIPT_PROBE:-$build/tests/desktop/page_script_probe}"
invoke="$build/hearthlog-invoke"
[ -x "$probe" ] && [ -x "$invoke" ] || { echo "build $build first (page_script_probe, hearthlog-invoke)"; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
. "$repo/scripts/private_display.sh"
start_private_display
offline=()
if unshare -n true 2>/dev/null; then offline=(unshare -n); fi
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp" GSETTINGS_BACKEND=memory
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$TMPDIR"

"$invoke" get_device_signer_info >/dev/null
node "$here/seed_cases_state.mjs" "$invoke" "$count" "$work/state.json"
{
  cat "$repo/frontend/tests/browser/page_store.js"
  printf 'const text = '
  node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(process.argv[1], "utf8")))' "$work/state.json"
  printf ';\nawait pageStore("put", "hearthlog_state_v1", text);\n'
  printf 'return (await pageStore("get", "hearthlog_state_v1")) === text ? "ok" : "fail: not stored";\n'
} >"$work/store.js"
"${offline[@]}" "$probe" "$work/store.js" | tail -n 1 | grep -q '^ok' || { echo "could not store the state"; exit 1; }

{ echo "window.__createRuns = $runs;"; cat "$repo/benchmarks/startup/monitor.js" "$here/engine_calls.js"; } >"$work/start.js"
cat "$repo/frontend/tests/browser/page_store.js" "$repo/tests/desktop/records/common.js" "$here/create_case.js" >"$work/create.js"
out="$("${offline[@]}" "$probe" --at-start "$work/start.js" "$work/create.js" | tail -n 1)"
case "$out" in ok*) ;; *) echo "run failed: $out"; exit 1 ;; esac
set -- $out
echo "creating a case over $count signed records in the window, medians of $runs runs:"
echo "  click to notice $2 ms, of it the engine calls' round trips $4 ms (each click to notice: ${out##*| })"

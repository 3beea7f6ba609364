# Shared by the start-up benchmarks: a scratch folder, a display, profiles,
# a profile seeded with N signed records, one timed start and medians.
# Sourced after `here` and `build` are set.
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

# Makes profile $1 hold $2 records sealed and signed with its device key,
# written into the page store by a window of the program.
seed_profile() {
  use_profile "$1"
  "$invoke" get_device_signer_info >/dev/null
  node "$here/seed_signed_state.mjs" "$invoke" "$2" "$work/$1.state.json"
  {
    cat "$here/../../frontend/tests/browser/page_store.js"
    printf 'const text = '
    node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(process.argv[1], "utf8")))' "$work/$1.state.json"
    printf ";\nawait pageStore('put', 'hearthlog_state_v1', text);\n"
    printf "return (await pageStore('get', 'hearthlog_state_v1')) === text ? 'ok' : 'fail: not stored';\n"
  } >"$work/$1.store.js"
  "${offline[@]}" "$probe" "$work/$1.store.js" | tail -n 1 | grep -q '^ok' || { echo "could not store the state"; exit 1; }
  # The verify calls' arguments, for bench_integrity (verify_payloads.mjs).
  node "$here/verify_payloads.mjs" "$work/$1.state.json" "$work/$1.payloads.jsonl" >/dev/null
  rm -f "$work/$1.state.json" "$work/$1.store.js"
  # One start of the page, which keeps the state in its own layout from then on.
  "${offline[@]}" "$probe" --at-start "$here/monitor.js" "$here/wait_loaded.js" >/dev/null
}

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

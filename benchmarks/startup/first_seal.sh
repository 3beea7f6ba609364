#!/usr/bin/env bash
# The first seal after a start in the real window, at many signed records:
# start-up to the end of re-verification, the first seal after the start
# (the signature step's confirm click to "봉인 완료") beside a seal GAP
# seconds after the start, and the bytes the web engine's processes wrote
# (/proc/PID/io write_bytes) and the data folder grew by during those first
# GAP seconds. Each profile has been saved once after the move into entries,
# as a store used before is. Run by hand (not a test); needs a build with the
# desktop tests (page_script_probe), node and Xvfb when no display is set.
#   benchmarks/startup/first_seal.sh [BUILD_DIR] [COUNTS] [RUNS] [GAP]   (COUNTS: 3,1000,20000; GAP: 60)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
counts="${2:-3,1000,20000}"
runs="${3:-3}"
gap="${4:-60}"

. "$here/common.sh"

# The sum of write_bytes of process $1 and its descendants, each process's
# last value kept in $work/io.$1 while the run goes on.
sample_io() {
  local root="$1" p
  declare -A last=()
  while kill -0 "$root" 2>/dev/null; do
    for p in $root $(pgrep -P "$root" 2>/dev/null) $(for c in $(pgrep -P "$root" 2>/dev/null); do pgrep -P "$c"; done); do
      v="$(awk '/^write_bytes/ {print $2}' "/proc/$p/io" 2>/dev/null || true)"
      [ -n "$v" ] && last[$p]="$v"
    done
    local sum=0
    for v in "${last[@]}"; do sum=$((sum + v)); done
    echo "$sum" >"$work/io.$root"
    sleep 0.5
  done
}

settle="$work/settle.js"
cat >"$settle" <<'JS'
// One tab switch, answered once its save is stored (the page logs "tab -> " then).
const times = window.__benchTimes;
const end = Date.now() + 600000;
while (!times.loaded && Date.now() < end) await new Promise((r) => setTimeout(r, 10));
let saved = false;
const log = console.log;
console.log = function logged(...values) {
  if (typeof values[0] === 'string' && values[0].startsWith('tab -> ')) saved = true;
  return log.apply(this, values);
};
document.querySelector('.topNavBtn[data-tab="cases"]').click();
while (!saved && Date.now() < end) await new Promise((r) => setTimeout(r, 10));
if (!saved) return 'fail: the tab switch was not stored';
// The entries it replaced are removed after it: wait until the store holds
// one entry per record.
const entries = () => new Promise((resolve, reject) => {
  const r = indexedDB.open('hearthlog', 1);
  r.onerror = () => reject(r.error);
  r.onsuccess = () => {
    const q = r.result.transaction('texts').objectStore('texts').getAllKeys();
    q.onsuccess = () => {
      r.result.close();
      resolve(q.result.filter((k) => String(k).startsWith('hearthlog_record_v1:')).length);
    };
  };
});
const want = Number('COUNT');
while ((await entries()) !== want && Date.now() < end) await new Promise((r) => setTimeout(r, 500));
return 'ok';
JS

for count in ${counts//,/ }; do
  seed_profile "n$count" "$count"
  sed "s/'COUNT'/'$count'/" "$settle" >"$settle.$count"
  "${offline[@]}" "$probe" --at-start "$here/monitor.js" "$settle.$count" | tail -n 1 | grep -q '^ok' \
    || { echo "the settling save did not finish"; exit 1; }
  cp -a "$work/n$count" "$work/n$count.seeded"
  : >"$work/seal.txt"
  for i in $(seq "$runs"); do
    rm -rf "$work/n$count"
    cp -a "$work/n$count.seeded" "$work/n$count"
    use_profile "n$count"
    before=$(du -sb "$XDG_DATA_HOME" | cut -f1)
    { printf 'globalThis.GAP_MS = %s;\n' "$((gap * 1000))"; cat "$here/first_seal_times.js"; } >"$work/first.js"
    "${offline[@]}" "$probe" --at-start "$here/monitor.js" "$work/first.js" >"$work/out.txt" 2>&1 &
    pid=$!
    sample_io "$pid" &
    sampler=$!
    sleep "$gap"
    written="$(cat "$work/io.$pid" 2>/dev/null || echo 0)"
    grown=$(( $(du -sb "$XDG_DATA_HOME" | cut -f1) - before ))
    wait "$pid" || true
    wait "$sampler" 2>/dev/null || true
    out="$(grep -E '^(ok|fail)' "$work/out.txt" | tail -n 1)"
    case "$out" in ok*) ;; *) echo "run failed: $out" >&2; exit 1 ;; esac
    set -- ${out#ok }
    echo "$1 $2 $3 $written $grown" >>"$work/seal.txt"
  done
  col() { cut -d' ' -f"$1" "$work/seal.txt" | median; }
  echo "$count signed records: start-up to the end of re-verification $(col 1) ms;" \
    "first seal after the start $(col 2) ms, a seal ${gap} s after the start $(col 3) ms;" \
    "first ${gap} s: $(( $(col 4) / 1024 )) KiB written by the engine, data folder grown by $(( $(col 5) / 1024 )) KiB" \
    "(medians of $runs)"
done

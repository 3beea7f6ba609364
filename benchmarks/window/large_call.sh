#!/usr/bin/env bash
# One large sign_integrity_payload call (SIZES in MB, 16 and 50 by default) in
# the real window beside the same call through hearthlog-invoke and beside
# sha256sum of the same bytes: the window's time from the page's call to its
# answer, the longest gap between the page's frames meanwhile, and the
# medians of RUNS runs of hearthlog-invoke and sha256sum. The answers' digests
# must agree. Run by hand (not a test); needs a build with the desktop tests.
#   benchmarks/window/large_call.sh [BUILD_DIR] [SIZES] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")/../startup" && pwd)"
window="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$window/../../build}" && pwd)"
sizes="${2:-16,50}"
runs="${3:-3}"
. "$here/common.sh"
use_profile large
"$invoke" get_device_signer_info >/dev/null

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Seconds of one run of the command line $1, as a shell runs it.
seconds() { local t0 t1; t0=$(date +%s.%N); sh -c "$1" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }

printf '| MB | window call ms | longest frame gap ms | hearthlog-invoke ms | sha256sum ms | window / invoke | invoke / sha256sum |\n'
printf '|---|---|---|---|---|---|---|\n'
for mb in ${sizes//,/ }; do
  bytes=$((mb * 1000000))
  node -e '
    const { largePayload } = require(process.argv[1]);
    const fs = require("fs");
    const p = largePayload(Number(process.argv[2]));
    fs.writeFileSync(process.argv[3], JSON.stringify({ args: { payload: p, label: "bench" } }));
    fs.writeFileSync(process.argv[4], p);
  ' "$window/large_payload.js" "$bytes" "$work/call.json" "$work/payload.txt"
  expected="$(sha256sum "$work/payload.txt" | cut -d' ' -f1)"
  { echo "const PAYLOAD_BYTES = $bytes;"; cat "$window/large_payload.js" "$window/large_call.js"; } >"$work/call.js"
  out="$("${offline[@]}" "$probe" "$work/call.js" | tail -n 1)"
  case "$out" in ok*) ;; *) echo "window run failed: $out"; exit 1 ;; esac
  set -- $out
  [ "$4" = "$expected" ] || { echo "the window signed other bytes: $4"; exit 1; }
  inv=$(for _ in $(seq "$runs"); do seconds "'$invoke' sign_integrity_payload - < '$work/call.json'"; done | median)
  sha=$(for _ in $(seq "$runs"); do seconds "sha256sum '$work/payload.txt'"; done | median)
  inv_ms=$(echo "$inv * 1000 / 1" | bc)
  sha_ms=$(echo "$sha * 1000 / 1" | bc)
  printf '| %s | %s | %s | %s | %s | %.1f | %.1f |\n' "$mb" "$2" "$3" "$inv_ms" "$sha_ms" \
    "$(echo "$2 / $inv_ms" | bc -l)" "$(echo "$inv_ms / $sha_ms" | bc -l)"
done

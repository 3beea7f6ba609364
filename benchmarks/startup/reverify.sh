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

. "$here/common.sh"

seed_profile many "$count"
use_profile none
"$invoke" get_device_signer_info >/dev/null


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
echo "    start to the first verify call (start-up and reading the store): $((many_total - many_span)) ms"
echo "      of which reading beyond a start with no records: $((many_total - many_span - none_total)) ms"
echo "    verification (first verify call to state loaded): $many_span ms, $((many_span * 1000 / count)) us a record"
echo "  difference:          $((many_total - none_total)) ms"
echo "  of the verify calls: $waiting ms with a call on its way, $between ms of the page's work with none"
# The same payloads verified in-process, for the per-record comparison.
bench="$build/benchmarks/bench_integrity"
if [ -x "$bench" ]; then
  echo "the same $count payloads in-process (bench_integrity, per pass over all of them):"
  HEARTHLOG_VERIFY_PAYLOADS="$work/many.payloads.jsonl" "$bench" --benchmark_filter='Payloads' \
    --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    2>/dev/null | grep -E '_median|Benchmark'
fi

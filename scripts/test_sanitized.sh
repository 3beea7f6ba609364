#!/usr/bin/env bash
# Builds the native code once more with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz target, and runs the native tests
# (no window, no page) and the fuzzer for a minute (fuzz_dispatch).
# Arguments go to ctest (for example -R fuzz_dispatch).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"

build="${HEARTHLOG_SANITIZED_BUILD_DIR:-$here/build-sanitized}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DHEARTHLOG_SANITIZE=ON -DHEARTHLOG_FUZZ=ON -DHEARTHLOG_BUILD_BENCHMARKS=OFF
targets=(hearthlog-invoke fuzz_dispatch)
for dir in "$here"/tests/*/; do
  compgen -G "$dir*_test.cpp" >/dev/null && targets+=("test_$(basename "$dir")")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j"$(nproc)" -E '^(frontend|desktop)' "$@"

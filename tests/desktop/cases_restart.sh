#!/usr/bin/env bash
# A case created in the program's window is still there, opened, after the
# program is closed and started again.
set -uo pipefail
here="$(dirname "$0")"
. "$here/common.sh"

script() { cat "$here/records/common.js" "$here/cases/$1"; }
script create.js >"$work/create.js"
script find.js >"$work/find.js"

out="$(timeout 90 "$PAGE_SCRIPT_PROBE" "$work/create.js" | tail -n 1)" || fail "create run: $out"
echo "create run: $out"
expected="ok 학생 학생7 급식실 소란 관련 사건 | holds the record | 3 guides"
[ "$out" = "$expected" ] || fail "expected: $expected"

run_program_once

out="$(timeout 90 "$PAGE_SCRIPT_PROBE" "$work/find.js" | tail -n 1)" || fail "find run: $out"
echo "find run: $out"
expected="ok 학생 학생7 급식실 소란 관련 사건 | AI점수 4.50 | 급식실에서 학생7 소란 <b>"
[ "$out" = "$expected" ] || fail "expected: $expected"
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# A case created in the program's window is still there, opened, after the
# program is closed and started again.
set -uo pipefail
. "$(dirname "$0")/common.sh"

page_script create cases/create.js
page_script find backup/common.js cases/find.js

probe_run create 90 "$work/create.js"
expected="ok 학생 학생7 급식실 소란 관련 사건 | holds the record | 3 guides"
[ "$out" = "$expected" ] || fail "expected: $expected"

run_program_once

probe_run find 90 "$work/find.js"
expected="ok 학생 학생7 급식실 소란 관련 사건 | AI점수 4.50 | 급식실에서 학생7 소란 <b>"
[ "$out" = "$expected" ] || fail "expected: $expected"
echo "1 passed, 0 failed"

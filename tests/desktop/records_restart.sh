#!/usr/bin/env bash
# A record sealed in the program's window is still there after the program is
# closed and started again, re-verified and signed on this device.
set -uo pipefail
. "$(dirname "$0")/common.sh"

page_script seal records/seal.js
page_script verify backup/common.js records/verify.js

probe_run seal 90 "$work/seal.js"
case "$out" in "ok "*" host-ed25519-v1 signed") ;; *) fail "seal run said: $out" ;; esac

run_program_once

probe_run verify 90 "$work/verify.js"
expected="ok 무결성 확인 | Host Ed25519 기기서명과 리비전 체인이 확인됐어요. | this device | 재시작 후에도 남는 기록 <b>"
[ "$out" = "$expected" ] || fail "expected: $expected"
echo "1 passed, 0 failed"

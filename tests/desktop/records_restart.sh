#!/usr/bin/env bash
# A record sealed in the program's window is still there after the program is
# closed and started again, re-verified and signed on this device.
set -uo pipefail
here="$(dirname "$0")"
. "$here/common.sh"

script() { cat "$here/records/common.js" "$here/records/$1"; }
script seal.js >"$work/seal.js"
script verify.js >"$work/verify.js"

out="$(timeout 90 "$PAGE_SCRIPT_PROBE" "$work/seal.js" | tail -n 1)" || fail "seal run: $out"
echo "seal run: $out"
case "$out" in "ok "*" host-ed25519-v1 signed") ;; *) fail "seal run said: $out" ;; esac

run_program_once

out="$(timeout 90 "$PAGE_SCRIPT_PROBE" "$work/verify.js" | tail -n 1)" || fail "verify run: $out"
echo "verify run: $out"
expected="ok 무결성 확인 | Host Ed25519 기기서명과 리비전 체인이 확인됐어요. | this device | 재시작 후에도 남는 기록 <b>"
[ "$out" = "$expected" ] || fail "expected: $expected"
echo "1 passed, 0 failed"

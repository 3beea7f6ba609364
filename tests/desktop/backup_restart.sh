#!/usr/bin/env bash
# A record sealed in the program's window is backed up through the host's save
# dialog and everything is deleted; after a restart the backup file, dropped on
# the restore dialog, brings the record back verified and signed on this device.
set -uo pipefail
here="$(dirname "$0")"
. "$here/common.sh"

script() { cat "$here/records/common.js" "$here/backup/common.js" "$here/$1"; }
script records/seal.js >"$work/seal.js"
script backup/backup_wipe.js >"$work/backup_wipe.js"
script backup/restore_open.js >"$work/restore_open.js"
script backup/restore_check.js >"$work/restore_check.js"
mkdir -p "$work/saves"

out="$(timeout 90 "${offline[@]}" "$PAGE_SCRIPT_PROBE" "$work/seal.js" | tail -n 1)" || fail "seal run: $out"
echo "seal run: $out"
case "$out" in "ok "*" host-ed25519-v1 signed") ;; *) fail "seal run said: $out" ;; esac

out="$(timeout 120 "${offline[@]}" "$PAGE_SCRIPT_PROBE" --save-dir "$work/saves" "$work/backup_wipe.js" | tail -n 1)" \
  || fail "backup run: $out"
echo "backup run: $out"
file="${out#ok }"
case "$file" in "$work/saves/hearthlog_backup_"*.json) ;; *) fail "backup run said: $out" ;; esac
[ -s "$file" ] || fail "no backup file at $file"
head -c 40 "$file" | grep -q '"schema": "hearthlog-backup/v3"' || fail "not a backup: $(head -c 80 "$file")"

out="$(timeout 120 "${offline[@]}" "$PAGE_SCRIPT_PROBE" --drop "$X11_DROP" "$file" "$work/restore_open.js" "$work/restore_check.js" \
  | tail -n 1)" || fail "restore run: $out"
echo "restore run: $out"
expected="ok dropped | 복구 완료 · 서명확인 · 검증 {all} · 레거시 0 · 외부 0 · 경고 0 | 무결성 확인 | Host Ed25519 기기서명과 리비전 체인이 확인됐어요. | this device"
[ "$out" = "$expected" ] || fail "expected: $expected"
echo "1 passed, 0 failed"

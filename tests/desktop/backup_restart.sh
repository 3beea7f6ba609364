#!/usr/bin/env bash
# A record sealed in the program's window is backed up through the host's save
# dialog and everything is deleted; after a restart the backup file, dropped on
# the restore dialog, brings the record back verified and signed on this device.
set -uo pipefail
. "$(dirname "$0")/common.sh"

page_script restore_open backup/common.js backup/restore_open.js
page_script restore_check backup/common.js backup/restore_check.js

seal_back_up_and_wipe
head -c 40 "$file" | grep -q '"schema": "hearthlog-backup/v3"' || fail "not a backup: $(head -c 80 "$file")"

probe_run restore 120 --drop "$X11_DROP" "$file" "$work/restore_open.js" "$work/restore_check.js"
expected="ok dropped | busy 복구 중 · 백업 파일 확인 | 복구 완료 · 서명확인 · 검증 {all} · 레거시 0 · 외부 0 · 경고 0 | 무결성 확인 | Host Ed25519 기기서명과 리비전 체인이 확인됐어요. | this device"
[ "$out" = "$expected" ] || fail "expected: $expected"
echo "1 passed, 0 failed"

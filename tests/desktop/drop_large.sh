#!/usr/bin/env bash
# Large dropped files: a backup grown past 64 MiB (blanks after its JSON) is
# handed over and restores; a file over the limit of 500 MB (sparse) is not
# read, and its notice names its size.
set -uo pipefail
. "$(dirname "$0")/common.sh"

page_script restore_check backup/common.js backup/restore_check.js
page_script open_restore backup/common.js backup/open_restore.js
page_script too_large backup/common.js backup/too_large_check.js

seal_back_up_and_wipe
head -c 70000000 /dev/zero | tr '\0' ' ' >>"$file"
size=$(stat -c %s "$file")
[ "$size" -gt $((64 * 1024 * 1024)) ] || fail "the grown backup has only $size bytes"

probe_run restore 180 --drop "$X11_DROP" "$file" "$work/open_restore.js" "$work/restore_check.js"
expected="ok dropped | busy 복구 중 · 백업 파일 확인 | 복구 완료 · 서명확인 · 검증 {all} · 레거시 0 · 외부 0 · 경고 0 | 무결성 확인 | Host Ed25519 기기서명과 리비전 체인이 확인됐어요. | this device"
[ "$out" = "$expected" ] || fail "expected: $expected"

truncate -s 600000000 "$work/huge.json"
probe_run too_large 90 --drop "$X11_DROP" "$work/huge.json" "$work/open_restore.js" "$work/too_large.js"
expected="ok 백업 파일이 너무 커서 읽지 않았어요 (600 MB) · 500 MB까지의 파일로 복구할 수 있어요 | 선택됨: huge.json | 1 stored"
[ "$out" = "$expected" ] || fail "expected: $expected"
echo "2 passed, 0 failed"

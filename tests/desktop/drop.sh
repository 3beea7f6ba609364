#!/usr/bin/env bash
# A file dropped on the window reaches the page's drop handlers; a drop the
# page leaves alone does not take the window to the file. A pipe dropped on
# the restore dialog is not opened, its notice says it is no file to read,
# the next drop is read, and a file cut short is refused at "복구" with a notice
# that names it as no readable backup and stays until closed.
set -uo pipefail
. "$(dirname "$0")/common.sh"
printf '%s' '복원할 백업' > "$work/backup.json"
timeout 90 "${offline[@]}" "$SHELL_PROBE" drop "$X11_DROP" "$work/backup.json" || fail "the drop probe failed"

page_script open_restore backup/common.js backup/open_restore.js
page_script not_a_file backup/common.js backup/not_a_file_check.js
page_script next_drop backup/common.js backup/next_drop_check.js
page_script refused backup/common.js backup/refused_check.js
mkfifo "$work/pipe.json"
printf '{}' > "$work/next.json"
printf '{"records":[{"id":"R1","summ' > "$work/cut.json"
probe_run not_a_file 120 --drop "$X11_DROP" "$work/pipe.json" --drop "$X11_DROP" "$work/next.json" \
  --drop "$X11_DROP" "$work/cut.json" \
  "$work/open_restore.js" "$work/not_a_file.js" "$work/next_drop.js" "$work/refused.js"
expected="ok 읽을 수 있는 파일이 아니라서 읽지 않았어요 (폴더, 파이프, 장치 등) · 디스크에 저장된 백업 파일로 복구할 수 있어요 | 선택됨: pipe.json | 선택됨: next.json | 복구 중단 · 읽을 수 있는 백업 파일이 아니에요 (JSON이 아니거나 잘린 파일) | 닫기"
[ "$out" = "$expected" ] || fail "expected: $expected"
echo "passed"

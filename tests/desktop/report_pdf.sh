#!/usr/bin/env bash
# A case report saved as a PDF in the real window, through the host's save
# dialog (answered here with a folder of the test's own): the file holds the
# case title, the record summaries and the hash that the preview showed before
# the save (and still shows), with embedded fonts only.
set -uo pipefail
here="$(dirname "$0")"
. "$here/common.sh"

command -v pdftotext >/dev/null && command -v pdffonts >/dev/null || { echo "poppler-utils missing"; exit 77; }
saves="$work/saves"
mkdir -p "$saves"

page_script seed report/seed.js
probe_run seed 90 "$work/seed.js"
run_program_once

page_script save backup/common.js report/save.js
# The script's own waits add up to more than two minutes on a slow machine.
probe_out="$(cd "$work" && timeout 240 "${offline[@]}" "$PAGE_SCRIPT_PROBE" --save-dir "$saves" "$work/save.js")" ||
  fail "save run: ${probe_out:-no answer within 240 s}"
echo "$probe_out"
result="$(printf '%s\n' "$probe_out" | tail -n 1)"
case "$result" in "ok "*) ;; *) fail "save run said: $result" ;; esac
hash="${result#ok }"
printf '%s\n' "$probe_out" | grep -qx 'proposed: 3 18 복도 언쟁__사건보고서.pdf' || fail "proposed name"

pdf="$saves/3 18 복도 언쟁__사건보고서.pdf"
[ -s "$pdf" ] || fail "no PDF at the proposed name: $(ls -A "$saves")"
text="$(pdftotext -layout "$pdf" -)" || fail "pdftotext"
flat="$(printf '%s' "$text" | tr -d ' \n')"
for want in "3/18복도언쟁—상황경위및기록정리서" "창밖복도에서큰소리로항의함" "전화로담임교체를요구함" "교감보고" "$hash" "숨긴가이드제목"; do
  case "$flat" in *"$want"*) ;; *) fail "the PDF lacks: $want" ;; esac
done
# Key B merged the second wording of the same minute.
case "$flat" in *"창밖복도에서,큰소리로항의함!"*) fail "the merged twin is printed" ;; esac
fonts="$(pdffonts "$pdf" | tail -n +3)"
[ -n "$fonts" ] || fail "no fonts"
printf '%s\n' "$fonts" | awk '{ if ($(NF-4) != "yes") bad = 1 } END { exit bad }' || fail "a font is not embedded: $fonts"
echo "1 passed, 0 failed"

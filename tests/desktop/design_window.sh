#!/usr/bin/env bash
# Every tab and dialog of the page photographed in the program's own window
# (460 × 680), with the sample pack's records and cases in place; the
# screenshots stay in $ARTIFACT_DIR/design/window-460x680.
set -uo pipefail
here="$(dirname "$0")"
. "$here/common.sh"

tour="$here/../../frontend/tests/browser/design_tour.js"
sample="$here/../../frontend/public/sample_pack_v7.json"
out="${ARTIFACT_DIR:-$work/artifacts}/design/window-460x680"
rm -rf "$out" && mkdir -p "$out"

{
  cat "$here/../../frontend/tests/browser/page_store.js"
  printf 'const SAMPLE_STATE = '
  node -e 'process.stdout.write(JSON.stringify(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).state))' "$sample"
  printf ';\n'
  cat "$tour"
} >"$work/tour.js" || fail "cannot build the tour script"

result="$(timeout 540 "${offline[@]}" "$PAGE_SHOTS" "$work/tour.js" "$out" | tail -n 1)"
echo "$result"
case "$result" in "ok "*) ;; *) fail "the tour said: $result" ;; esac

count=0
for f in "$out"/*.png; do
  size="$(identify -format '%w %h' "$f")"
  [ "$size" = "460 680" ] || fail "$(basename "$f") is $size"
  count=$((count + 1))
done
for view in home records legal composer-ready signature record-history confirm logs; do
  ls "$out"/*-"$view".png >/dev/null 2>&1 || fail "no screenshot of $view"
done
echo "$count screenshots"
echo "1 passed, 0 failed"

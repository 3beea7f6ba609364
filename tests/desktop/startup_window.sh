#!/usr/bin/env bash
# The page's start-up in the program's own window: the home tab with its
# picture appears, its update notice shows at the bottom right, and the update
# check that the page asked for wrote its status lines to standard output. The screenshot is
# kept in $ARTIFACT_DIR.
set -uo pipefail
. "$(dirname "$0")/common.sh"

shot="$work/startup.png"
"$HEARTHLOG_BIN" >"$work/out.txt" 2>&1 &
pid=$!
pids+=("$pid")
win="$(find_main_window "$pid")" || { cat "$work/out.txt"; fail "no window main"; }

# Share of the picture's blossom pink in the window: the home feed is shown.
pink_share() {
  convert "$1" -alpha off -fuzz 10% -fill '#00ff00' -opaque '#f4b3c6' -fill black +opaque '#00ff00' \
    -format '%[fx:mean.g]' info:
}
# The notice box is near-black inside its right padding, 20 px from the window's edges.
notice_shown() {
  local px
  px="$(convert "$1" -alpha off -crop 1x1+432+600 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)"
  read -r r g b <<<"$px"
  [ "$r" -lt 40 ] && [ "$g" -lt 40 ] && [ "$b" -lt 40 ]
}

ok=""
end=$((SECONDS + 120))
while [ "$SECONDS" -lt "$end" ]; do
  sleep 0.5
  import -window "$win" "$shot" 2>/dev/null || continue
  share="$(pink_share "$shot")"
  if awk -v s="$share" 'BEGIN { exit !(s > 0.03) }' && notice_shown "$shot"; then
    ok=yes
    break
  fi
done
if [ -n "${ARTIFACT_DIR:-}" ] && [ -f "$shot" ]; then
  mkdir -p "$ARTIFACT_DIR" && cp "$shot" "$ARTIFACT_DIR/desktop_startup.png"
fi
[ -n "$ok" ] || { cat "$work/out.txt"; fail "no home feed with the update notice (pink share ${share:-none})"; }

# The picture fills its frame at the window's size: 460 wide, home card inside.
size="$(identify -format '%w %h' "$shot")"
[ "$size" = "460 680" ] || fail "screenshot is $size"

"$X11_CLOSE" "$win"
wait_exit "$pid" 60 || fail "the program did not end after its window was closed"
[ "$exit_status" = 0 ] || { cat "$work/out.txt"; fail "exit status $exit_status after close"; }
# Written by the update check that the page asked for (flushed at exit).
grep -q "Current version: v" "$work/out.txt" || { cat "$work/out.txt"; fail "the page did not ask for an update"; }
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# A file dropped on the window reaches the page's drop handlers; a drop the
# page leaves alone does not take the window to the file.
set -uo pipefail
. "$(dirname "$0")/common.sh"
printf '%s' '복원할 백업' > "$work/backup.json"
timeout 90 "${offline[@]}" "$SHELL_PROBE" drop "$X11_DROP" "$work/backup.json"

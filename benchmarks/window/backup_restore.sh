#!/usr/bin/env bash
# Backup then restore in the same session of the real window, at many signed
# records: for each count, seeds that many records sealed and signed with the
# device key into the page store, starts the window (page_script_probe,
# offline, under a private Xvfb when no display is set), idles on the records
# tab, writes a backup through the host's save dialog, drops that file on the
# restore dialog and restores it. Prints the web process's private memory
# (Private_Clean + Private_Dirty) while idle on the records tab, the time of
# the backup, of the dropped file's reading and of the restore, the peak of
# the web process's memory mappings (/proc/PID/maps lines, sampled every
# 0.2 s) and its peak resident memory (VmHWM), beside vm.max_map_count.
# A run that does not end within TIMEOUT seconds is stopped and shown as such.
# With IN_PAGE=1 the backup's text is kept as the page sends it and dropped on
# the restore dialog from inside the page instead of by the host (for builds
# whose host does not hand over a file of that size).
# Run by hand (not a test); needs a build with the desktop tests.
#   benchmarks/window/backup_restore.sh [BUILD_DIR] [COUNTS] [TIMEOUT]   (COUNTS: 1000,5000,20000)
set -euo pipefail
window="$(cd "$(dirname "$0")" && pwd)"
here="$window/../startup"
build="$(cd "${1:-$window/../../build}" && pwd)"
counts="${2:-1000,5000,20000}"
limit="${3:-900}"
drop_tool="$build/tests/desktop/x11_drop"
[ -x "$drop_tool" ] || { echo "build $build first (x11_drop)"; exit 2; }

. "$here/common.sh"

# The web process started under process $1, or nothing.
web_process() {
  local pid
  for pid in $(pgrep -f WebKitWebProcess); do
    if [ "$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')" = "$1" ]; then echo "$pid"; return 0; fi
  done
  return 0
}

max_maps=$(cat /proc/sys/vm/max_map_count)
echo "vm.max_map_count: $max_maps"
printf '| records | private, records tab | backup | dropped file read | restore | peak mappings | peak resident |\n'
printf '|---|---|---|---|---|---|---|\n'
for count in ${counts//,/ }; do
  seed_profile "n$count" "$count"
  use_profile "n$count"
  saves="$work/saves$count"
  mkdir -p "$saves"
  drop_file="$work/drop$count.json"
  for step in idle backup restore; do
    { printf "const STEP = '%s';\n" "$step"; cat "$window/../../tests/desktop/records/common.js" "$window/../../tests/desktop/backup/common.js" "$window/backup_restore_steps.js"; } \
      >"$work/$step.js"
  done
  : >"$work/out.txt"
  how=(--drop "$drop_tool" "$drop_file")
  [ "${IN_PAGE:-}" = 1 ] && how=(--at-start "$window/backup_restore_keep.js")
  timeout "$limit" "${offline[@]}" "$probe" --save-dir "$saves" "${how[@]}" \
    "$work/idle.js" "$work/backup.js" "$work/restore.js" >"$work/out.txt" 2>"$work/err.txt" &
  runner=$!
  private=0 peak_maps=0 peak_rss=0
  while kill -0 "$runner" 2>/dev/null; do
    probe_pid=$(pgrep -n -f "page_script_probe --save-dir $saves" || true)
    web=""
    [ -n "$probe_pid" ] && web=$(web_process "$probe_pid")
    if [ -n "$web" ]; then
      maps=$(wc -l <"/proc/$web/maps" 2>/dev/null || echo 0)
      [ "$maps" -gt "$peak_maps" ] && peak_maps=$maps
      hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$web/status" 2>/dev/null || echo 0)
      [ "${hwm:-0}" -gt "$peak_rss" ] && peak_rss=$hwm
      if [ ! -s "$work/out.txt" ]; then
        kb=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s + 0}' "/proc/$web/smaps_rollup" 2>/dev/null || echo 0)
        [ "$kb" -gt 0 ] && private=$((kb / 1024))
      fi
    fi
    if [ ! -e "$drop_file" ]; then
      saved=$(ls "$saves"/hearthlog_backup_*.json 2>/dev/null | head -n 1 || true)
      [ -n "$saved" ] && ln -s "$saved" "$drop_file"
    fi
    sleep 0.2
  done
  status=0
  wait "$runner" || status=$?
  out="$(tail -n 1 "$work/out.txt")"
  if [ "$status" = 124 ]; then
    printf '| %s | %s MiB | did not end within %s s | | | %s | %s MiB |\n' "$count" "$private" "$limit" "$peak_maps" "$((peak_rss / 1024))"
    continue
  fi
  case "$out" in
    ok*) set -- $out
      printf '| %s | %s MiB | %s ms | %s ms | %s ms | %s | %s MiB |\n' "$count" "$private" "$2" "$3" "$4" "$peak_maps" "$((peak_rss / 1024))" ;;
    *) printf '| %s | %s MiB | failed: %s %s | | | %s | %s MiB |\n' "$count" "$private" "$out" \
         "(exit $status) $(grep -v -e '^Target:' -e '^Current version:' "$work/err.txt" | tail -n 3 | tr '\n' ' ')" "$peak_maps" "$((peak_rss / 1024))" ;;
  esac
done

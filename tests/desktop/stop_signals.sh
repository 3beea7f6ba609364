#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C, a closed terminal)
# close the window as the user does: the program ends promptly with exit code
# 0, and what the page stored just before is there in the next run.
set -uo pipefail
. "$(dirname "$0")/common.sh"

for sig in TERM INT HUP; do
  "${offline[@]}" "$HEARTHLOG_BIN" >"$work/$sig.txt" 2>&1 &
  pid=$!
  pids+=("$pid")
  find_main_window "$pid" >/dev/null || { cat "$work/$sig.txt"; fail "SIG$sig: no window"; }
  kill -s "$sig" "$pid"
  wait_exit "$pid" 60 || fail "SIG$sig: the program did not end within 60 s"
  [ "$exit_status" = 0 ] || { cat "$work/$sig.txt"; fail "SIG$sig: exit status $exit_status, not 0"; }
  [ "$(count_main_windows)" = 0 ] || fail "SIG$sig: a window main is left"
  wait_helpers_ended
  echo "SIG$sig: ended with 0"
done

# With a dialog open (the host's save, message and confirm dialogs, and the
# page's alert, which is the message box): each signal closes the dialog and
# the window, and the run ends with 0 after its helpers.
declare -A open_dialog=(
  [save]="window.__HEARTHLOG_IPC__.invoke('dialog|save', { options: { defaultPath: 'x.json' } });"
  [message]="window.__HEARTHLOG_IPC__.invoke('dialog|message', { message: '안내' });"
  [confirm]="window.__HEARTHLOG_IPC__.invoke('dialog|confirm', { message: '계속할까요?' });"
  [alert]="window.alert('새 버전 다운로드 및 교체가 완료되었습니다!');"
)
# A promise nothing holds may be collected and its script end: a timer holds it.
cat >"$work/hold.js" <<'JS'
await new Promise((resolve) => setTimeout(resolve, 3600 * 1000));
return 'late';
JS
# The number of visible windows of process $1.
count_windows() {
  xdotool search --all --pid "$1" --onlyvisible --name '' 2>/dev/null | wc -l
}
for dialog in save message confirm alert; do
  printf '%s\nreturn "ok opened";\n' "${open_dialog[$dialog]}" >"$work/open_$dialog.js"
  for sig in TERM INT HUP; do
    "${offline[@]}" "$PAGE_SCRIPT_PROBE" "$work/open_$dialog.js" "$work/hold.js" >"$work/$dialog$sig.txt" 2>&1 &
    pid=$!
    pids+=("$pid")
    find_main_window "$pid" >/dev/null || { cat "$work/$dialog$sig.txt"; fail "$dialog SIG$sig: no window"; }
    end=$((SECONDS + 60))
    while [ "$(count_windows "$pid")" -lt 2 ] && [ "$SECONDS" -lt "$end" ]; do sleep 0.1; done
    [ "$(count_windows "$pid")" -ge 2 ] || { cat "$work/$dialog$sig.txt"; fail "$dialog SIG$sig: no dialog shown"; }
    kill -s "$sig" "$pid"
    wait_exit "$pid" 60 || fail "$dialog SIG$sig: the program did not end within 60 s"
    [ "$exit_status" = 0 ] || { cat "$work/$dialog$sig.txt"; fail "$dialog SIG$sig: exit status $exit_status, not 0"; }
    wait_helpers_ended
    echo "$dialog dialog, SIG$sig: ended with 0"
  done
done

# The same close in the test windows: a value the page stores just before
# SIGTERM is read back by the next run. It goes where the page keeps its data,
# in a committed write (a local storage write made just before the window
# closes may never reach the disk).
cat >"$work/store_value.js" <<'JS'
await pageStore('put', 'hearthlog_signal_probe', 'stored before SIGTERM');
return 'ok stored';
JS
cat >"$work/read_value.js" <<'JS'
return 'ok ' + await pageStore('get', 'hearthlog_signal_probe');
JS
page_script store "$work/store_value.js"
page_script read "$work/read_value.js"
"${offline[@]}" "$PAGE_SCRIPT_PROBE" "$work/store.js" "$work/hold.js" >"$work/probe.txt" 2>&1 &
pid=$!
pids+=("$pid")
for _ in $(seq 600); do grep -qx 'ok stored' "$work/probe.txt" && break; sleep 0.1; done
grep -qx 'ok stored' "$work/probe.txt" || { cat "$work/probe.txt"; fail "the probe did not store"; }
kill -TERM "$pid"
wait_exit "$pid" 60 || fail "probe: did not end within 60 s of SIGTERM"
[ "$exit_status" = 0 ] || { cat "$work/probe.txt"; fail "probe: exit status $exit_status, not 0"; }
wait_helpers_ended
probe_run read 60 "$work/read.js"
[ "$out" = 'ok stored before SIGTERM' ] || fail "read back '$out'"
echo "a value stored just before SIGTERM was kept"
echo "1 passed, 0 failed"

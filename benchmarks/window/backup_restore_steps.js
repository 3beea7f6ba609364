// The steps of the backup-then-restore bench, one script each in the same
// page (STEP picks one): "idle" waits for the loaded state, opens the records
// tab and idles IDLE_MS for the memory sample; "backup" writes a backup
// through the host's save dialog and answers where the restore dialog's drop
// zone is; "restore" restores the dropped backup. "backup" answers
// "drop X Y"; the others "ok ..." with their times in ms. toastText and
// logs come from the window tests' backup/common.js.
const LONG = 30 * 60 * 1000;
try {
  if (STEP === 'idle') {
    await until(() => logs().some((l) => / state loaded$/.test(l)), 'the loaded state', LONG);
    click('.topNavBtn[data-tab="records"]');
    await until(() => $('.recordsPageShell'), 'the records tab');
    await sleep(globalThis.IDLE_MS || 8000);
    return 'ok idle';
  }
  if (STEP === 'backup') {
    click('[data-action="open-settings"]');
    await until(() => $('#settingsModal')?.open, 'the settings dialog');
    const t0 = performance.now();
    click('#settingsModal [data-action="backup"]');
    // After the notices of the backup under way ("백업 중 · …"), its outcome.
    await until(() => toastText().startsWith('백업') && !toastText().startsWith('백업 중'), 'the backup notice', LONG);
    if (toastText() !== '백업 파일 저장됨 ✅') return 'fail: ' + toastText();
    globalThis.__benchBackupMs = Math.round(performance.now() - t0);
    click('#settingsModal [data-action="open-restore"]');
    await until(() => $('#restoreModal')?.open, 'the restore dialog');
    // The bench links the saved file to where the drop takes it from.
    await sleep(1500);
    const r = $('#restoreDropZone').getBoundingClientRect();
    const k = window.devicePixelRatio || 1;
    return `drop ${Math.round((r.left + r.width / 2) * k)} ${Math.round((r.top + r.height / 2) * k)}`;
  }
  const d0 = performance.now();
  if (window.__benchBackupText) {
    // IN_PAGE=1: the kept file text, dropped on the zone from inside the page.
    const transfer = new DataTransfer();
    transfer.items.add(new File([window.__benchBackupText], 'hearthlog_backup.json', { type: 'application/json' }));
    window.__benchBackupText = null;
    $('#restoreDropZone').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }
  await until(() => logs().some((l) => /\] restore file (loaded|read error) /.test(l)), 'the dropped file', LONG);
  const dropMs = Math.round(performance.now() - d0);
  const t0 = performance.now();
  click('#restoreModal [data-action="do-restore"]');
  await until(() => /^복구 (완료|중단)/.test(toastText()), 'the restore notice', LONG);
  if (!toastText().startsWith('복구 완료')) return 'fail: ' + toastText();
  return `ok ${globalThis.__benchBackupMs} ${dropMs} ${Math.round(performance.now() - t0)}`;
} catch (err) {
  return 'fail: ' + err.message;
}

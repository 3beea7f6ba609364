// The restore dialog opens on the stored data; its drop zone is where the
// file is to be dropped.
try {
  await until(() => $('[data-action="open-settings"]'), 'the shell');
  await loaded();
  click('[data-action="open-settings"]');
  await until(() => $('#settingsModal')?.open, 'the settings dialog');
  click('#settingsModal [data-action="open-restore"]');
  await until(() => $('#restoreModal')?.open, 'the restore dialog');
  await sleep(300);
  const r = $('#restoreDropZone').getBoundingClientRect();
  const k = window.devicePixelRatio || 1;
  return `drop ${Math.round((r.left + r.width / 2) * k)} ${Math.round((r.top + r.height / 2) * k)}`;
} catch (err) {
  return 'fail: ' + err.message;
}

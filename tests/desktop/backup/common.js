const toastText = () => $('#toast .toastMsg')?.textContent || '';
// The log as the logs dialog shows it.
const logs = () => {
  const opener = document.createElement('button');
  opener.setAttribute('data-action', 'open-logs');
  document.body.appendChild(opener);
  opener.click();
  opener.remove();
  const text = $('#logBox')?.textContent || '';
  $('#logsModal')?.close();
  return text.split('\n');
};
// Start-up has loaded and re-verified the stored state.
const loaded = () => until(() => logs().some((l) => / state loaded$/.test(l)), 'the loaded state', 120000);
// Opens the restore dialog from the settings and answers where its drop zone
// is, for the probe's drop.
const openRestoreDropZone = async () => {
  click('[data-action="open-settings"]');
  await until(() => $('#settingsModal')?.open, 'the settings dialog');
  click('#settingsModal [data-action="open-restore"]');
  await until(() => $('#restoreModal')?.open, 'the restore dialog');
  await sleep(300);
  const r = $('#restoreDropZone').getBoundingClientRect();
  const k = window.devicePixelRatio || 1;
  return `drop ${Math.round((r.left + r.width / 2) * k)} ${Math.round((r.top + r.height / 2) * k)}`;
};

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
// The box of `el` once it stands still from one drawn frame to the next
// (the dialog's opening moves it).
const steadyBox = (el, what) => {
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  let last = '';
  return until(async () => {
    await frames();
    const r = el.getBoundingClientRect();
    const now = [r.left, r.top, r.width, r.height].join();
    const still = r.width > 0 && now === last;
    last = now;
    return still ? r : null;
  }, what);
};
// Opens the restore dialog from the settings and answers where its drop zone
// is, for the probe's drop.
const openRestoreDropZone = async () => {
  click('[data-action="open-settings"]');
  await until(() => $('#settingsModal')?.open, 'the settings dialog');
  click('#settingsModal [data-action="open-restore"]');
  await until(() => $('#restoreModal')?.open, 'the restore dialog');
  const r = await steadyBox($('#restoreDropZone'), 'the drop zone to stand still');
  const k = window.devicePixelRatio || 1;
  return `drop ${Math.round((r.left + r.width / 2) * k)} ${Math.round((r.top + r.height / 2) * k)}`;
};

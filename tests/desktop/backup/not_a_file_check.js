// The dropped item is no file (a pipe): it is not read, a notice says so,
// and the drop zone is offered again for the next drop.
try {
  await until(() => logs().some((l) => /\] restore file (not a file|loaded|read error|too large) /.test(l)), 'the dropped item');
  window.__probeNotAFile = `${toastText()} | ${$('#restoreFileName').textContent}`;
  if (!$('#restoreModal')?.open) return await openRestoreDropZone();
  const r = $('#restoreDropZone').getBoundingClientRect();
  const k = window.devicePixelRatio || 1;
  return `drop ${Math.round((r.left + r.width / 2) * k)} ${Math.round((r.top + r.height / 2) * k)}`;
} catch (err) {
  return 'fail: ' + err.message;
}

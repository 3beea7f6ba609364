// After the item that was no file, the next drop is read as usual; the drop
// zone is offered again for one more.
try {
  await until(() => logs().some((l) => /\] restore file loaded next\.json/.test(l)), 'the next dropped file');
  window.__probeNextDrop = $('#restoreFileName').textContent;
  const r = $('#restoreDropZone').getBoundingClientRect();
  const k = window.devicePixelRatio || 1;
  return `drop ${Math.round((r.left + r.width / 2) * k)} ${Math.round((r.top + r.height / 2) * k)}`;
} catch (err) {
  return 'fail: ' + err.message;
}

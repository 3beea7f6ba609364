// After the item that was no file, the next drop is read as usual.
try {
  await until(() => logs().some((l) => /\] restore file loaded next\.json/.test(l)), 'the next dropped file');
  return `ok ${window.__probeNotAFile} | ${$('#restoreFileName').textContent}`;
} catch (err) {
  return 'fail: ' + err.message;
}

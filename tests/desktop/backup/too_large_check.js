// The dropped file is too large to be read: its notice names its size, and
// the stored data is what it was.
try {
  await until(() => logs().some((l) => /\] restore file (loaded|read error|too large) /.test(l)), 'the dropped file');
  const notice = toastText();
  const line = $('#restoreFileName').textContent;
  const records = (await stored())?.records || [];
  return `ok ${notice} | ${line} | ${records.length} stored`;
} catch (err) {
  return 'fail: ' + err.message;
}

// The restore dialog opens on the stored data; its drop zone is where the
// file is to be dropped.
try {
  await until(() => $('[data-action="open-settings"]'), 'the shell');
  await loaded();
  return await openRestoreDropZone();
} catch (err) {
  return 'fail: ' + err.message;
}

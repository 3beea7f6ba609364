// Third run: nothing is stored; the restore dialog opens and its drop zone is
// where the file is to be dropped.
try {
  await until(() => $('[data-action="open-settings"]'), 'the shell');
  await loaded();
  if ((await pageStore('get', 'hearthlog_state_v1')) !== null) return 'fail: a state is stored before the restore';
  return await openRestoreDropZone();
} catch (err) {
  return 'fail: ' + err.message;
}

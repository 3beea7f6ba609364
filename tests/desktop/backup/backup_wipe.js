// Second run: the sealed record is backed up through the host's save dialog,
// then all data is deleted.
try {
  await until(() => $('[data-action="open-settings"]'), 'the shell');
  await loaded();
  if (!(await stored())?.records?.length) return 'fail: nothing stored';
  click('[data-action="open-settings"]');
  await until(() => $('#settingsModal')?.open, 'the settings dialog');
  click('#settingsModal [data-action="backup"]');
  // After the notices of the backup under way ("백업 중 · …"), its outcome.
  await until(() => toastText().startsWith('백업') && !toastText().startsWith('백업 중'), 'the backup notice', 60000);
  if (toastText() !== '백업 파일 저장됨 ✅') return 'fail: ' + toastText();
  const saved = logs().find((l) => l.includes('] backup saved '));
  click('#settingsModal [data-action="wipe"]');
  await until(() => $('#confirmModal')?.open, 'the confirmation');
  click('#confirmModal [data-action="confirm-yes"]');
  await until(() => toastText() === '전체 삭제됨', 'the wipe notice');
  if ((await pageStore('get', 'hearthlog_state_v1')) !== null) return 'fail: the state is still stored';
  return 'ok ' + saved.replace(/^.*\] backup saved /, '');
} catch (err) {
  return 'fail: ' + err.message;
}

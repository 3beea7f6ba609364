// After a start on the one-text layout (EXPECTED: its text): the state reads
// back byte for byte from the entries, the one text is gone, every record
// shows its verdict as before and no notice was shown. Answers "ok N verified".
try {
  await until(() => $('[data-action="tab"][data-tab="records"]'), 'the shell');
  await loaded();
  const keys = await pageStore('keys');
  if (keys.includes('hearthlog_state_v1')) return 'fail: the one text is still stored';
  if (!keys.includes('hearthlog_layout_v1')) return 'fail: no layout entry: ' + keys.join(' ');
  const text = await pageStore('get', 'hearthlog_state_v1');
  if (text !== EXPECTED) return 'fail: the moved state differs: ' + text;
  if ($('#toast.show')) return 'fail: a notice: ' + toastText();
  click('[data-action="tab"][data-tab="records"]');
  await until(() => document.querySelectorAll('.recMini').length === 2, 'two record cards');
  const verified = document.querySelectorAll('.recMini .greenTag').length;
  const faulty = document.querySelectorAll('.recMini .redTag').length;
  return `ok ${verified} verified, ${faulty} to check`;
} catch (err) {
  return 'fail: ' + err.message;
}

// First run: writes and seals one record through the composer and the signature step.
try {
  await until(() => $('[data-action="open-record-composer"]'), 'the shell');
  // A seal asked for during start-up waits for the stored state, so one try is enough.
  click('[data-action="open-record-composer"]');
  await until(() => $('#recordSummary'), 'the composer');
  type('#recordSummary', '재시작 후에도 남는 기록 <b>');
  type('#recordActorRow select.namePicker', '학생7', 'change');
  await until(() => !$('#btnSaveRecord').disabled, 'the save button');
  click('#btnSaveRecord');
  await until(() => $('#signatureModal')?.open, 'the signature step');
  click('[data-action="confirm-signature-submit"]');
  const rec = await until(() => stored()?.records?.[0], 'the sealed record');
  if (stored().records.length !== 1) return 'fail: sealed more than once';
  const rev = rec.integrity.revisions[0];
  return `ok ${rec.id} ${rev.signatureAlgorithm} ${rev.signature ? 'signed' : 'unsigned'}`;
} catch (err) {
  return 'fail: ' + err.message;
}

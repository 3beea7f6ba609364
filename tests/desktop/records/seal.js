// First run: writes and seals one record through the composer and the signature step.
try {
  await until(() => $('[data-action="open-record-composer"]'), 'the shell');
  let rec = null;
  for (let attempt = 0; attempt < 40 && !rec; attempt += 1) {
    click('[data-action="open-record-composer"]');
    await until(() => $('#recordSummary'), 'the composer');
    type('#recordSummary', '재시작 후에도 남는 기록 <b>');
    type('#recordActorRow select.namePicker', '학생7', 'change');
    await until(() => !$('#btnSaveRecord').disabled, 'the save button');
    click('#btnSaveRecord');
    await until(() => $('#signatureModal')?.open, 'the signature step');
    click('[data-action="confirm-signature-submit"]');
    await sleep(500);
    rec = stored()?.records?.[0] || null;
    if (!rec) {
      // Start-up may still be loading; close what is open and try again.
      document.querySelectorAll('dialog[open]').forEach((d) => d.close());
      await sleep(250);
    }
  }
  if (!rec) return 'fail: nothing stored';
  const rev = rec.integrity.revisions[0];
  return `ok ${rec.id} ${rev.signatureAlgorithm} ${rev.signature ? 'signed' : 'unsigned'}`;
} catch (err) {
  return 'fail: ' + err.message;
}

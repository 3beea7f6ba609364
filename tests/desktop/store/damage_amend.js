// Amends the record AMEND through its card; the last save is the amendment.
// Answers "ok ID 2 revisions".
try {
  await until(() => $('[data-action="tab"][data-tab="records"]'), 'the shell');
  await loaded();
  click('[data-action="tab"][data-tab="records"]');
  const card = `.recMini[data-record-id="${AMEND}"]`;
  await until(() => $(card), 'the card to amend');
  click(`${card} [data-action="start-edit-record"]`);
  await until(() => $('#recordModal[open] .recordEditPanel'), 'the amend form');
  type('#recordEditSummary', '손상 시험 기록 (정정)');
  await until(() => !$('#btnSaveRecordAmend').disabled, 'the amend button');
  click('#btnSaveRecordAmend');
  await until(() => $('#signatureModal')?.open, 'the signature step');
  click('[data-action="confirm-signature-submit"]');
  await until(() => toastText().startsWith('정정 봉인 완료'), 'the amendment notice');
  const rec = await until(async () => (await stored())?.records?.find((r) => r.id === AMEND && r.integrity.revisions.length === 2),
    'the stored amendment');
  return `ok ${rec.id} ${rec.integrity.revisions.length} revisions`;
} catch (err) {
  return 'fail: ' + err.message;
}

// First run: seals one record, then creates a case of its party in the cases tab.
try {
  const rec = await sealRecord('급식실에서 학생7 소란 <b>');
  document.querySelectorAll('dialog[open]').forEach((d) => d.close());
  click('.topNavBtn[data-tab="cases"]');
  await until(() => $('.caseCommandDeck [data-case-tab="create"]'), 'the cases tab');
  click('.caseCommandDeck [data-case-tab="create"]');
  await until(() => $('.caseActorRow'), 'the case form');
  type('.caseActorRow select[data-field="addTypeText"]', '학생', 'change');
  type('.caseActorRow select[data-field="addNameOther"]', '학생7', 'change');
  click('[data-action="add-case-actor"]');
  await until(() => !$('#btnCreateCase').disabled, 'the start button');
  type('textarea[data-field="query"]', '급식실 소란');
  click('#btnCreateCase');
  const c = await until(async () => {
    const s = await stored();
    return s?.selectedCaseId ? s.cases[s.selectedCaseId] : null;
  }, 'the stored case');
  await until(() => $('.openedCase'), 'the opened case');
  return `ok ${c.title} | ${c.recordIds.join(',') === rec.id ? 'holds the record' : 'holds ' + c.recordIds.join(',')} | ${c.advisors.length} guides`;
} catch (err) {
  return 'fail: ' + err.message;
}

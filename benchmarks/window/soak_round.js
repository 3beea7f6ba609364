// One round of the soak: ROUND_EXPORTS PDF exports of the seeded case through
// the preview and the host's save dialog, each followed by a record sealed
// through the composer and the signature step. Answers "ok EXPORTS SEALS" with
// the totals so far (page store, page helpers and the round's numbers come first).
let lastToast = null;
const exportOnce = async () => {
  await until(() => $('.topNavBtn[data-tab="cases"]'), 'the shell', 30000);
  click('.topNavBtn[data-tab="cases"]');
  await until(() => $('[data-action="switch-case-tab"][data-case-tab="print"]'), 'the print sub-tab', 30000);
  click('[data-action="switch-case-tab"][data-case-tab="print"]');
  await until(() => $('.paperPickItem[data-id="CASE_desk"]'), 'the picker item', 30000);
  click('.paperPickItem[data-id="CASE_desk"]');
  await until(() => $('#paperModal')?.open && $('#paperModal .paperGrid code')?.textContent, 'the preview', 30000);
  await until(() => !$('#paperModal [data-action="print-paper"]')?.disabled, 'the save button', 30000);
  click('#paperModal [data-action="print-paper"]');
  const text = await until(() => {
    const t = $('#toast.show');
    const msg = t?.querySelector('.toastMsg')?.textContent || '';
    return t && t !== lastToast && msg.startsWith('PDF 저장') ? msg : '';
  }, 'the export notice', 120000);
  lastToast = $('#toast.show');
  if (text !== 'PDF 저장 완료') throw new Error('export said: ' + text);
  await until(() => !$('#paperModal [data-action="print-paper"]')?.disabled, 'the save button again', 30000);
  click('#paperModal [data-action="close-paper"]');
  await until(() => !$('#paperModal')?.open, 'the preview closed', 30000);
};
const sealOnce = async (n) => {
  const before = (await stored())?.records?.length || 0;
  await startSeal(`소크 기록 ${n}`);
  await until(async () => ((await stored())?.records?.length || 0) > before, 'the sealed record', 60000);
  await until(() => !$('#signatureModal')?.open, 'the signature step closed', 30000);
};
try {
  await until(() => $('.topNavBtn[data-tab="cases"]'), 'the shell', 60000);
  for (let i = 0; i < ROUND_EXPORTS; i += 1) {
    await exportOnce();
    await sealOnce(ROUND * ROUND_EXPORTS + i);
  }
  const seals = ((await stored())?.records?.length || 0) - 3;
  return `ok ${(ROUND + 1) * ROUND_EXPORTS} ${seals}`;
} catch (err) {
  return 'fail ' + err.message;
}

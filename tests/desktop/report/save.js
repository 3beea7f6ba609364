// Opens the seeded case's report from the print sub-tab, saves it as a PDF
// through the host's save dialog and answers the hash that the preview shows:
// the one of the opening, kept through the save.
const hashShown = () => $('#paperModal .paperGrid code')?.textContent || '';
try {
  await until(() => $('.homeFeedCard'), 'the home tab', 60000);
  await loaded();
  click('.topNavBtn[data-tab="cases"]');
  await until(() => $('[data-action="switch-case-tab"][data-case-tab="print"]'), 'the print sub-tab', 60000);
  click('[data-action="switch-case-tab"][data-case-tab="print"]');
  await until(() => $('.paperPickItem[data-id="CASE_desk"]'), 'the picker item', 60000);
  click('.paperPickItem[data-id="CASE_desk"]');
  await until(() => $('#paperModal')?.open && hashShown(), 'the preview', 60000);
  const opened = hashShown();
  click('#paperModal [data-action="print-paper"]');
  const toast = await until(() => {
    const t = $('#toast.show .toastMsg')?.textContent || '';
    return t.startsWith('PDF 저장') ? t : '';
  }, 'the export notice', 60000);
  if (toast !== 'PDF 저장 완료') return 'fail ' + toast;
  const saved = hashShown();
  if (!/^[0-9a-f]{64}$/.test(saved) || saved !== opened) return `fail hash ${opened} -> ${saved}`;
  if (!$('#paperModal').open) return 'fail the preview closed';
  return `ok ${saved}`;
} catch (err) {
  // What the page showed, for a failure that no slow machine explains.
  const shown = ($('.serviceContent')?.innerText || '').replace(/\s+/g, ' ').slice(0, 300);
  return `fail ${err.message} | log: ${logs().slice(-8).join(' / ')} | notice: ${toastText()} | shown: ${shown}`;
}

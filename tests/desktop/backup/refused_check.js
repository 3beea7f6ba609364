// A dropped file cut short (no JSON) is refused at "복구": its notice says it
// is no readable backup and stays, well past a plain notice's time and a
// render, until "닫기".
try {
  await until(() => logs().some((l) => /\] restore file loaded cut\.json/.test(l)), 'the cut file');
  click('#restoreModal [data-action="do-restore"]');
  await until(() => /^복구 (완료|중단)/.test(toastText()), 'the restore notice', 60000);
  const notice = toastText();
  const since = performance.now();
  await until(() => performance.now() - since > 7000, 'seven seconds', 60000);
  click('#restoreModal [data-action="close-restore"]');
  click('[data-action="tab"][data-tab="records"]');
  await until(() => $('.recordsPageShell'), 'the records tab');
  const shown = () => $('#toast')?.classList.contains('show') && toastText() === notice;
  await until(() => shown() || null, 'the notice after a render');
  const button = $('#toast .toastAct')?.textContent;
  click('#toast .toastAct');
  await until(() => !$('#toast')?.classList.contains('show'), 'the notice to close');
  return `ok ${window.__probeNotAFile} | ${window.__probeNextDrop} | ${notice} | ${button}`;
} catch (err) {
  return 'fail: ' + err.message;
}

// A restore of 1,000 legacy records: "ok NOTICE", the restore's notice or the failure's.
try {
  await until(() => $('[data-action="open-settings"]'), 'the shell');
  await started();
  const records = Array.from({ length: 1000 }, (_, i) => ({
    id: `REC_restored_${i}`, ts: new Date(Date.UTC(2025, 0, 1) + i * 3600000).toISOString(), storeType: '문서', lv: 'LV2',
    actor: { type: '학부모', name: `학부모${i % 40}` }, related: [], place: '교실',
    summary: `${i}번째 복구 기록: 수업 중 교실로 찾아와 큰 소리로 항의함`,
  }));
  click('[data-action="open-settings"]');
  await until(() => $('#settingsModal')?.open, 'the settings dialog');
  click('#settingsModal [data-action="open-restore"]');
  await until(() => $('#restoreModal')?.open, 'the restore dialog');
  const transfer = new DataTransfer();
  transfer.items.add(new File([JSON.stringify({ records, cases: {} })], 'many.json', { type: 'application/json' }));
  $('#restoreDropZone').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  await until(() => toastText() === '백업 파일 선택됨', 'the file read');
  click('#restoreModal [data-action="do-restore"]');
  const done = (t) => t.startsWith('복구 완료') || /저장하지 못했어요|읽지 못했어요/.test(t);
  await until(() => done(toastText()), 'the restore notice or a failure notice', 120000);
  return 'ok ' + toastText();
} catch (err) {
  return 'fail: ' + err.message;
}

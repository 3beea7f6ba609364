// Seals one record and answers as soon as the page says it is sealed.
try {
  const summary = '강제 종료 직전에 봉인한 기록 ' + Date.now();
  await startSeal(summary);
  await until(() => /^봉인 완료/.test($('#toast .toastMsg')?.textContent || ''), 'the seal notice', 60000);
  return 'ok sealed ' + summary;
} catch (err) {
  return 'fail: ' + err.message;
}

// The first seal after a start: "ok NOTICE", the seal's notice or the failure's.
try {
  await until(() => $('[data-action="open-record-composer"]'), 'the shell');
  await started();
  await startSeal(SEALED_SUMMARY);
  const done = (t) => /^봉인 완료/.test(t) || /저장하지 못했어요|읽지 못했어요/.test(t);
  await until(() => done(toastText()), 'the seal notice or a failure notice', 120000);
  return 'ok ' + toastText();
} catch (err) {
  return 'fail: ' + err.message;
}

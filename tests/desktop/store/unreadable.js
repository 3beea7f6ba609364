// On a store that cannot be read: the notice says so and stays; a seal then
// writes nothing and says so again. Answers "ok NOTICE".
const UNREADABLE = '저장된 데이터가 있지만 읽지 못했어요. 그 위에는 아무것도 저장하지 않을게요. '
  + '데이터 폴더를 지우거나 옮기지 말고 프로그램을 다시 시작해 보세요. '
  + '다시 시작해도 읽지 못할 때만 백업 파일로 복구하세요.';
try {
  await until(() => $('[data-action="tab"][data-tab="records"]'), 'the shell');
  await until(() => logs().some((l) => / load failed /.test(l)), 'the failed load', 60000);
  await until(() => $('#toast.show') && toastText() === UNREADABLE, 'the notice', 60000);
  await new Promise((r) => setTimeout(r, 2000));
  if (toastText() !== UNREADABLE || !$('#toast.show')) return 'fail: the notice went: ' + toastText();
  await startSeal('읽지 못한 저장소에 쓰려던 기록');
  await until(() => logs().some((l) => / save failed /.test(l)), 'the refused save', 60000);
  await until(() => toastText() === UNREADABLE, 'the notice again', 60000);
  if (document.querySelectorAll('.recMini').length) return 'fail: a record card shows';
  return 'ok ' + toastText();
} catch (err) {
  return 'fail: ' + err.message + ' | log: ' + logs().slice(-4).join(' / ') + ' | notice: ' + toastText();
}

// Seals two records, then turns the store back into the one-text layout of
// older versions (the state under hearthlog_state_v1, nothing else), with a
// case added; answers "ok TEXT".
try {
  await sealRecord('이전 형식으로 옮길 첫 기록');
  await until(() => /^봉인 완료/.test(toastText()), 'the first seal notice');
  $('#signSuccessModal')?.close();
  await startSeal('이전 형식으로 옮길 둘째 기록');
  await until(async () => (await stored())?.records?.length === 2, 'the second record');
  const state = JSON.parse(await pageStore('get', 'hearthlog_state_v1'));
  const ids = state.records.map((r) => r.id);
  state.cases = {
    CASE_OLD: {
      id: 'CASE_OLD', title: '이전 형식의 케이스', actors: [{ type: '학부모', name: '김민원' }], onlyMainActor: false,
      sensFilter: 'any', status: '진행중', createdAt: '2026-03-02T01:00:00.000Z', steps: [], advisors: [], query: '',
      timeFrom: '', timeTo: '', recordIds: ids,
    },
  };
  state.selectedCaseId = 'CASE_OLD';
  const text = JSON.stringify(state);
  await pageStore('put', 'hearthlog_state_v1', text);
  const keys = await pageStore('keys');
  if (keys.some((k) => k !== 'hearthlog_state_v1')) return 'fail: more than the one text: ' + keys.join(' ');
  return 'ok ' + text;
} catch (err) {
  return 'fail: ' + err.message;
}

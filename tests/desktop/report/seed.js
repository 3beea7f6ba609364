// Stores one case of three records (one of them twice in one minute with other
// punctuation, merged in the report) with a step and a dismissed guide.
const at = (h, m) => `2026-03-18T0${h}:${m}:00.000Z`;
const rec = (id, ts, summary) => ({
  id, ts, storeType: '전화', storeOther: '', lv: 'LV3', actor: { type: '학부모', name: '김민원' }, related: [],
  place: '교실', placeOther: '', summary,
});
const records = [
  rec('REC_desk_1', at(1, 10), '창밖 복도에서 큰 소리로 항의함'),
  rec('REC_desk_2', at(1, 10), '창밖 복도에서, 큰 소리로 항의함!'),
  rec('REC_desk_3', at(5, 45), '전화로 담임 교체를 요구함'),
];
const theCase = {
  id: 'CASE_desk', title: '3/18 복도 언쟁', actors: [{ type: '학부모', name: '김민원' }], onlyMainActor: false,
  sensFilter: 'any', status: '진행중', createdAt: at(0, 30), query: '항의 요구', timeFrom: '', timeTo: '',
  recordIds: records.map((r) => r.id), scoreByRecordId: { REC_desk_1: 0.9, REC_desk_3: 0.7 },
  steps: [{ id: 'STEP_desk', ts: at(6, 0), name: '교감 보고', note: '구두 보고', text: '', place: '', owner: '', lv: '' }],
  advisors: [{ id: 'ADV_1', ts: at(6, 0), title: '숨긴 가이드 제목', body: '본문', level: 'warn', tags: [], state: 'dismissed' }],
};
// Into the page store (the one-text layout, which the next start moves into
// entries), read back once committed: local storage writes made just before
// the window closes may never reach the disk.
const text = JSON.stringify({ v: 10, tab: 'records', selectedCaseId: null, records, cases: { CASE_desk: theCase } });
await pageStore('put', 'hearthlog_state_v1', text);
return (await pageStore('get', 'hearthlog_state_v1')) === text ? 'ok seeded' : 'fail: not stored';

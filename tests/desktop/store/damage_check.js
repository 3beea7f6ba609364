// First start on the damaged store: every record of IDS is listed once, the
// notice says a layout was damaged and what loaded (never an unfinished
// save), and the first save (the switch to the records tab) is stored.
const UNFINISHED = '지난번 저장이 끝나지 않았어요';
try {
  await until(() => $('[data-action="tab"][data-tab="records"]'), 'the shell');
  await loaded();
  await until(() => toastText(), 'the load notice');
  const notice = toastText();
  if (notice.includes(UNFINISHED)) return 'fail: an unfinished save was reported: ' + notice;
  if (!notice.includes('저장 목록 하나가 손상됐거나 없어서')) return 'fail: not the damaged-store notice: ' + notice;
  if (!notice.includes(`가장 최근 데이터(기록 ${IDS.length}건, 사건 0건)`)) return 'fail: the notice counts differ: ' + notice;
  const before = (await readSlots()).slots.map((s) => s.text);
  click('[data-action="tab"][data-tab="records"]');
  await until(async () => (await readSlots()).slots.some((s, i) => s.text !== before[i] && s.layout?.tab === 'records'),
    'the stored tab records');
  const ids = listedIds();
  if (ids.length !== IDS.length || [...ids].sort().join() !== [...IDS].sort().join()) {
    return `fail: listed ${ids.join(' ')}, sealed ${IDS.join(' ')}`;
  }
  if (AMEND && !$(`.recMini.amended[data-record-id="${AMEND}"]`)) return 'fail: the amendment is not shown';
  return `ok ${ids.length} listed after the save`;
} catch (err) {
  return 'fail: ' + err.message + ' | notice: ' + toastText();
}

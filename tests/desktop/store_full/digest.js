// What the store holds as "COUNT DIGEST DIGEST_OF_OLD": a digest (FNV-1a) over
// every record's id, summary and revision hashes and every case key, and the
// same without the records this test seals or restores.
const SEALED_SUMMARY = '디스크가 거의 찬 채로 봉인한 기록';
const digestOf = (records, cases) => {
  const parts = records.map((r) => [r.id, r.summary, (r.integrity?.revisions || []).map((v) => v.hash).join(',')].join('|'));
  parts.push(...cases);
  let h = 0x811c9dc5;
  const text = parts.join('\n');
  for (let i = 0; i < text.length; i += 1) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
  return (h >>> 0).toString(16);
};
const storeDigest = async () => {
  const state = await stored();
  const records = state?.records || [];
  const cases = Object.keys(state?.cases || {}).sort();
  const old = records.filter((r) => r.summary !== SEALED_SUMMARY && !r.id.startsWith('REC_restored_'));
  return `${records.length} ${digestOf(records, cases)} ${digestOf(old, cases)}`;
};
// The page's notice after the load, or "none".
const loadNotice = async () => {
  await sleep(500);
  return $('#toast')?.classList.contains('show') ? toastText() : 'none';
};
// Start-up has ended: the state loaded, or the store could not be read.
const started = () => until(() => logs().some((l) => / (state loaded|load failed)( |$)/.test(l)), 'the end of start-up', 60000);

// Bundled into the page that the records-page benchmark loads.
import { createSealedRecord, amendSealedRecord } from '../src/core/seal.js';
import { renderRecordsPage } from '../src/records/records.js';
import { setHost } from '../src/core/host.js';
import { globalHost } from '../src/shell/globalhost.js';

setHost(globalHost());

window.buildRecords = async (count, revisions) => {
  const records = [];
  for (let i = 0; i < count; i += 1) {
    let rec = await createSealedRecord({
      id: `REC_bench_${i}`,
      ts: new Date(Date.UTC(2026, 0, 1) + i * 3600e3).toISOString(),
      storeType: '전화', storeOther: '', lv: 'LV2',
      actor: { type: '학생', name: `학생${(i % 40) + 1}` },
      related: [{ type: '학부모', name: `${(i % 40) + 1}번 모` }],
      place: '복도', placeOther: '',
      summary: `2교시 후 복도에서 학생 간 언쟁 발생 ${i}. 서로 고성, 밀침은 없음.`,
    });
    for (let r = 1; r < revisions; r += 1) {
      rec = await amendSealedRecord(rec, { ...rec, summary: `${rec.summary} 정정 ${r}` }, { reason: `정정 ${r}` });
    }
    records.push(rec);
  }
  window.benchState = { v: 10, tab: 'records', selectedCaseId: null, records, cases: {} };
  return records.length;
};

// Renders the records page `runs` times into the document; returns each time in ms.
window.timeRenders = (runs) => {
  const host = document.getElementById('app');
  const times = [];
  for (let i = 0; i < runs; i += 1) {
    const t0 = performance.now();
    host.innerHTML = renderRecordsPage(window.benchState, {});
    times.push(performance.now() - t0);
  }
  return times;
};

import { normalizeRecordIntegrity, sha256Hex, canonicalJson } from '../src/core/seal.js';
import { evaluateIntegrity } from '../src/core/integrity.js';
window.profileParts = () => {
  const recs = window.benchState.records;
  const t = (fn) => { const t0 = performance.now(); fn(); return performance.now() - t0; };
  const payload = canonicalJson(recs[0].integrity.revisions[0]);
  return {
    normalize: t(() => recs.forEach((r) => normalizeRecordIntegrity(r))),
    evaluate: t(() => recs.forEach((r) => evaluateIntegrity(r))),
    sha3000: t(() => { for (let i = 0; i < 3000; i += 1) sha256Hex(payload + i); }),
    canon3000: t(() => { for (let i = 0; i < 1000; i += 1) recs[i].integrity.revisions.forEach((x) => canonicalJson(x)); }),
    payloadLen: payload.length,
    stringify: t(() => recs.forEach((r) => JSON.stringify(r))),
    markupOnly: t(() => renderRecordsPage(window.benchState, {})),
    innerHTML: (() => { const h = renderRecordsPage(window.benchState, {}); return t(() => { document.getElementById('app').innerHTML = h; }); })(),
  };
};

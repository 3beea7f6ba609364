// Writes the page's stored state with N records, each sealed and signed by
// the real device key (through hearthlog-invoke, so in the data folders of
// this environment), as the JSON text the page store holds.
//   node seed_signed_state.mjs HEARTHLOG_INVOKE N OUT_FILE
import { writeFileSync } from 'node:fs';
import { actAsHost, seedArgs } from '../seed_host.mjs';

const { invokePath, count, outFile } = seedArgs('seed_signed_state.mjs');
actAsHost(invokePath);
const { createSealedRecord } = await import('../../frontend/src/core/seal.js');

const places = ['교실', '복도', '상담실', '온라인', '교무실'];
const kinds = ['녹취', '문서', '사진', '메시지'];
const sentence = '수업 중 학부모가 전화로 폭언을 반복했고 담임과 교감이 면담을 진행했으며 녹취 파일을 보관함.';
const records = new Array(count);
let next = 0;
async function worker() {
  while (next < count) {
    const i = next;
    next += 1;
    const ts = new Date(Date.UTC(2024, 2, 1) + i * 3600_000).toISOString();
    records[i] = await createSealedRecord({
      id: `REC_BENCH_${String(i).padStart(5, '0')}`,
      ts,
      storeType: kinds[i % kinds.length],
      lv: `LV${1 + (i % 4)}`,
      actor: { type: '학부모', name: `${i % 30}번 부` },
      related: [{ type: '학생', name: `학생${i % 25}` }],
      place: places[i % places.length],
      summary: `${sentence} (${i})`,
    }, { sealedAt: ts });
  }
}
await Promise.all(Array.from({ length: 8 }, worker));
const state = { v: 10, tab: 'records', selectedCaseId: null, records, cases: {} };
writeFileSync(outFile, JSON.stringify(state));
console.log(`seeded ${count} signed records`);

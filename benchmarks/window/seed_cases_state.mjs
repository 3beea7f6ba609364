// Writes the page's stored state with N records of students' quarrels, each
// sealed and signed three times by the real device key (through
// hearthlog-invoke, so in the data folders of this environment).
//   node seed_cases_state.mjs HEARTHLOG_INVOKE N OUT_FILE
import { writeFileSync } from 'node:fs';
import { actAsHost, seedArgs } from '../seed_host.mjs';
import { quarrelRecord } from '../../frontend/bench/quarrel_records.mjs';

const { invokePath, count, outFile } = seedArgs('seed_cases_state.mjs');
actAsHost(invokePath);
const { amendSealedRecord, createSealedRecord } = await import('../../frontend/src/core/seal.js');

const records = new Array(count);
let next = 0;
async function worker() {
  while (next < count) {
    const i = next;
    next += 1;
    const fields = quarrelRecord(i);
    let r = await createSealedRecord(fields, { sealedAt: fields.ts });
    for (const n of [1, 2]) r = await amendSealedRecord(r, { ...r, summary: `${r.summary} (정정 ${n})` });
    records[i] = r;
  }
}
await Promise.all(Array.from({ length: 8 }, worker));
writeFileSync(outFile, JSON.stringify({ v: 10, tab: 'records', selectedCaseId: null, records, cases: {} }));
console.log(`seeded ${count} signed records`);

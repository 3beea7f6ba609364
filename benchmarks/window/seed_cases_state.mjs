// Writes the page's stored state with N records of students' quarrels, each
// sealed and signed three times by the real device key (through
// hearthlog-invoke, so in the data folders of this environment).
//   node seed_cases_state.mjs HEARTHLOG_INVOKE N OUT_FILE
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';

const [invokePath, countText, outFile] = process.argv.slice(2);
const count = Number(countText);
if (!invokePath || !Number.isInteger(count) || !outFile) {
  console.error('usage: node seed_cases_state.mjs HEARTHLOG_INVOKE N OUT_FILE');
  process.exit(2);
}

function invoke(cmd, args) {
  return new Promise((resolve, reject) => {
    const child = execFile(invokePath, [cmd, '-'], { maxBuffer: 1 << 20 }, (err, stdout) => {
      if (err) reject(new Error(`${cmd}: ${stdout || err.message}`));
      else resolve(JSON.parse(stdout));
    });
    child.stdin.end(JSON.stringify(args ?? {}));
  });
}

globalThis.window = { __HEARTHLOG_HOST__: true, __HEARTHLOG_IPC__: { invoke } };
const { amendSealedRecord, createSealedRecord } = await import('../../frontend/src/core/seal.js');

const places = ['교실', '복도', '급식실', '운동장', '상담실'];
const records = new Array(count);
let next = 0;
async function worker() {
  while (next < count) {
    const i = next;
    next += 1;
    const place = places[i % places.length];
    const ts = new Date(Date.UTC(2026, 0, 1) + i * 600e3).toISOString();
    let r = await createSealedRecord({
      id: `REC_bench_${i}`, ts, storeType: '전화', storeOther: '', lv: 'LV2',
      actor: { type: '학생', name: `학생${(i % 40) + 1}` },
      related: i % 3 ? [] : [{ type: '학부모', name: `${(i % 40) + 1}번 모` }],
      place, placeOther: '', summary: `${place}에서 학생 간 언쟁 발생 ${i}. 서로 고성, 밀침은 없음.`,
    }, { sealedAt: ts });
    for (const n of [1, 2]) r = await amendSealedRecord(r, { ...r, summary: `${r.summary} (정정 ${n})` });
    records[i] = r;
  }
}
await Promise.all(Array.from({ length: 8 }, worker));
writeFileSync(outFile, JSON.stringify({ v: 10, tab: 'records', selectedCaseId: null, records, cases: {} }));
console.log(`seeded ${count} signed records`);

// The engine calls send only the record members the engine decodes, and its
// answers stay exactly those for the whole records.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeEach, describe, expect, it } from 'vitest';

const invokeBin = process.env.HEARTHLOG_INVOKE;
const home = mkdtempSync(join(tmpdir(), 'hearthlog-engine-records-'));
const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'), TMPDIR: home };
afterAll(() => rmSync(home, { recursive: true, force: true }));

function runNative(cmd, args) {
  const run = spawnSync(invokeBin, [cmd, '-'], { input: JSON.stringify(args), env, encoding: 'utf8', maxBuffer: 1 << 28 });
  if (run.status !== 0 && run.status !== 1) throw new Error(`${cmd}: ${run.stdout}${run.stderr}`);
  return { ok: run.status === 0, answer: JSON.parse(run.stdout) };
}

// The host: signing goes to the real device key; engine calls are kept.
let calls = [];
globalThis.window = {
  __HEARTHLOG_HOST__: true,
  __HEARTHLOG_IPC__: {
    invoke: async (cmd, args) => {
      if (cmd.startsWith('engine_')) {
        calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
        return [];
      }
      const { ok, answer } = runNative(cmd, args);
      if (!ok) throw new Error(answer);
      return answer;
    },
  },
};
const { callEngineAdvise, callEngineRank, createCaseWithAdvice } = await import('../../src/cases/ranking.js');
const { normalizeState } = await import('../../src/core/shape.js');
const { amendSealedRecord, createSealedRecord } = await import('../../src/core/seal.js');

beforeEach(() => { calls = []; });

const KEYS = ['actor', 'id', 'lv', 'place', 'placeOther', 'related', 'storeOther', 'storeType', 'summary', 'ts'];

describe('what the engine calls send', () => {
  it('each record with only the members the engine decodes; anything else as it is', async () => {
    const whole = {
      id: 'R1', ts: 't', storeType: '문서', storeOther: '', lv: 'LV1', actor: { type: '학생', name: 'a', x: 1 },
      related: [{ type: '학부모', name: 'b' }], place: '교실', placeOther: '', summary: 's',
      integrity: { revisions: [{ rev: 1 }] }, createdAt: 'c', attachments: [1, 2],
    };
    // A record without `summary` stays without it, so the engine names the missing field as before.
    const partial = { id: 'R2', ts: 't', integrity: {} };
    const odd = [null, 'text', 7, ['R3', 't']];
    await callEngineRank([whole, partial, ...odd], { id: 'C', title: 't', recordIds: ['R1'] }, { limit: 5 });
    await callEngineAdvise([whole], { id: 'C', title: 't' });
    const [rank, advise] = calls;
    expect(Object.keys(rank.args.records[0]).sort()).toEqual(KEYS);
    expect(rank.args.records[0].actor).toEqual(whole.actor);
    expect(rank.args.records[1]).toEqual({ id: 'R2', ts: 't' });
    expect(rank.args.records.slice(2)).toEqual(odd);
    expect(rank.args.caseItem.recordIds).toEqual(['R1']);
    expect(Object.keys(advise.args.records[0]).sort()).toEqual(KEYS);
  });
});

// Records as the page stores them: sealed and signed with three revisions,
// varied the way real records vary.
async function signedRecords(n) {
  const places = ['교실', '복도', '급식실', '운동장', '상담실', '기타'];
  const words = ['복도', '언쟁', '고성', '급식실', '폭언', '전화', '민원', '녹취', '상담', '사과', '위협', '목격'];
  let sealed = await createSealedRecord({
    id: 'REC_base', ts: '2026-03-01T00:00:00.000Z', storeType: '전화', storeOther: '', lv: 'LV2',
    actor: { type: '학생', name: '학생1' }, related: [], place: '교실', placeOther: '', summary: '처음 기록',
  });
  for (const summary of ['정정 1', '정정 2']) sealed = await amendSealedRecord(sealed, { ...sealed, summary });
  expect(sealed.integrity.revisions).toHaveLength(3);
  const out = [];
  for (let i = 0; i < n; i += 1) {
    const place = places[i % places.length];
    out.push({
      ...sealed,
      id: `REC_${i}`,
      ts: new Date(Date.UTC(2026, 0, 1) + i * 3_517_000).toISOString(),
      storeType: i % 5 ? '전화' : '기타',
      storeOther: i % 5 ? '' : '메신저',
      lv: `LV${1 + (i % 4)}`,
      actor: { type: i % 3 ? '학생' : '학부모', name: i % 3 ? `학생${i % 40}` : `${i % 40}번 모` },
      related: i % 4 ? [{ type: '학생', name: `학생${(i * 7) % 40}` }] : [],
      place,
      placeOther: place === '기타' ? '뒷마당' : '',
      summary: `${words[i % words.length]} ${words[(i * 5) % words.length]} ${place}에서 ${i}`,
    });
  }
  return out;
}

// The guides' ids come from the clock; the rest must match.
const withoutIds = (guides) => guides.map(({ id, ...rest }) => rest);

describe.skipIf(!invokeBin)('the engine answers the same', () => {
  const sample = normalizeState(JSON.parse(readFileSync(new URL('../../public/sample_pack_v7.json', import.meta.url))).state);
  const cases = [
    ['the sample pack', () => sample.records, { type: '학생', name: '학생1' }, '복도 언쟁'],
    ['1,000 signed records', () => signedRecords(1000), { type: '학생', name: '학생7' }, '복도 언쟁 고성'],
  ];
  it.each(cases)('for %s', async (_, make, party, query) => {
    const records = await make();
    expect(records.length).toBeGreaterThan(50);
    await createCaseWithAdvice({ title: '사건', actors: [party], query, timeFromISO: '', timeToISO: '' }, records, () => 'CASE_1', () => 'now');
    const [rank, advise] = calls;
    expect([rank.cmd, advise.cmd]).toEqual(['engine_rank', 'engine_advise']);
    expect(JSON.stringify(rank.args.records).length).toBeLessThan(JSON.stringify(records).length);

    const slimRank = runNative('engine_rank', rank.args);
    const wholeRank = runNative('engine_rank', { ...rank.args, records });
    expect(slimRank.ok).toBe(true);
    expect(slimRank.answer.length).toBeGreaterThan(0);
    expect(slimRank.answer).toEqual(wholeRank.answer);

    const slimAdvise = runNative('engine_advise', advise.args);
    const wholeAdvise = runNative('engine_advise', { ...advise.args, records });
    expect(slimAdvise.ok).toBe(true);
    expect(withoutIds(slimAdvise.answer)).toEqual(withoutIds(wholeAdvise.answer));
  }, 60000);
});

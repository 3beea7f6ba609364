// Case membership, events and the ranking client against a scripted engine.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  addActor, caseById, caseEvents, caseIdsNewestFirst, caseRecords, casesWithRecord, recordParties, resolveNameChoice,
  sameActor, selectedCase,
} from '../../src/core/cases.js';
import {
  addRecordsToCase, callEngineRank, clampMaxResults, createCase, createCaseWithAdvice, defaultCaseTitle,
  engineLimit, rankCaseRecords, rankUpdateCandidates,
} from '../../src/cases/ranking.js';

const rec = (id, ts, actor = { type: '학생', name: '학생1' }, extra = {}) => ({
  id, ts, storeType: '문서', storeOther: '', lv: 'LV2', actor, related: [], place: '교실', placeOther: '', summary: `${id} 요약`, ...extra,
});

// The bridge as the host offers it; `answer` builds the engine's reply.
let calls;
let answer;
beforeEach(() => {
  calls = [];
  answer = (cmd, args) => (cmd === 'engine_rank'
    ? args.records.map((r, i) => ({ id: r.id, score: 10 - i, rank: i + 1, reasons: ['자동(랭킹)'], components: { qHit: i } }))
    : [{ id: 'ADV_1', ts: '1970-01-01T00:00:00Z', title: '증빙 정리', body: 'b', level: 'info', tags: ['정리'], state: 'active', ruleId: 'proto:pack' }]);
  globalThis.window = {
    __HEARTHLOG_HOST__: true,
    __HEARTHLOG_IPC__: {
      invoke: async (cmd, args) => {
        calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
        return answer(cmd, args);
      },
    },
  };
});
afterEach(() => {
  delete globalThis.window;
});

describe('parties', () => {
  it.each([
    [{ type: '학생', name: ' 학생1 ' }, { type: '학생', name: '학생1' }, true],
    [{ type: '학생', name: '학생1' }, { type: '학부모', name: '학생1' }, false],
    [{ type: ' 학생', name: '학생1' }, { type: '학생', name: '학생1' }, false],
    [null, { type: '', name: '' }, true],
  ])('sameActor(%j, %j) is %s', (a, b, same) => {
    expect(sameActor(a, b)).toBe(same);
  });

  it('addActor trims, skips empty names and repeats, and copies the list', () => {
    const list = [{ type: '학생', name: '학생1' }];
    expect(addActor(list, { type: '학생', name: '  학생1 ' })).toEqual(list);
    expect(addActor(list, { type: '학생', name: '  ' })).not.toBe(list);
    expect(addActor(list, { type: '학부모', name: ' 1번 모 ' })).toEqual([...list, { type: '학부모', name: '1번 모' }]);
    expect(list).toHaveLength(1);
    expect(addActor(null, { type: '외부인', name: 'x' })).toEqual([{ type: '외부인', name: 'x' }]);
  });

  it.each([
    ['학생3', 'typed', '학생3'],
    ['__OTHER__', ' 김OO ', '김OO'],
    ['', ' x ', 'x'],
    [null, undefined, ''],
  ])('resolveNameChoice(%j, %j) = %j', (choice, typed, name) => {
    expect(resolveNameChoice(choice, typed)).toBe(name);
  });

  it('recordParties: actor then related, missing type as 외부인, empty names and repeats out', () => {
    const r = rec('R', 't', { name: ' 김OO ' }, {
      related: [{ type: '학생', name: '학생2' }, { name: '김OO' }, { type: '학생', name: ' ' }, { type: '학생', name: '학생2 ' }, null],
    });
    expect(recordParties(r)).toEqual([{ type: '외부인', name: '김OO' }, { type: '학생', name: '학생2' }]);
    expect(recordParties({})).toEqual([]);
  });
});

describe('membership', () => {
  const records = [
    rec('R3', '2026-03-03T00:00:00.000Z'),
    rec('R1', '2026-03-01T00:00:00.000Z'),
    rec('R2', '2026-03-01T00:00:00.000Z'),
  ];

  it('caseRecords: by ts ascending (stable), ids of deleted records and damaged lists give nothing', () => {
    expect(caseRecords(records, { recordIds: ['R3', 'R2', 'R1', 'GONE'] }).map((r) => r.id)).toEqual(['R1', 'R2', 'R3']);
    for (const recordIds of [undefined, null, 'R1', {}, []]) expect(caseRecords(records, { recordIds })).toEqual([]);
    expect(caseRecords(records, null)).toEqual([]);
    expect(caseRecords(null, { recordIds: ['R1'] })).toEqual([]);
  });

  it('casesWithRecord finds every case holding the id', () => {
    const cases = { A: { id: 'A', recordIds: ['R1'] }, B: { id: 'B' }, C: { id: 'C', recordIds: ['R2', 'R1'] }, D: null };
    expect(casesWithRecord(records[1], cases).map((c) => c.id)).toEqual(['A', 'C']);
    expect(casesWithRecord(records[0], cases)).toEqual([]);
    expect(casesWithRecord(records[0], null)).toEqual([]);
  });

  it('caseById takes only an own member of the cases that is an object', () => {
    const cases = JSON.parse('{"K":{"id":"K"},"7":{"id":"7"},"null":{"id":"null"},"S":"text","N":null,"__proto__":{"id":"p"}}');
    const state = { cases };
    expect(caseById(state, 'K')).toBe(cases.K);
    expect(caseById(state, 7)).toBe(cases['7']);
    expect(caseById(state, '__proto__')).toEqual({ id: 'p' });
    for (const id of ['S', 'N', 'toString', 'hasOwnProperty', 'missing', '', null, undefined]) expect(caseById(state, id)).toBeNull();
    for (const s of [null, undefined, 5, {}, { cases: null }, { cases: 'K' }]) expect(caseById(s, 'K')).toBeNull();
  });

  it('selectedCase and caseIdsNewestFirst', () => {
    const state = {
      selectedCaseId: 'B',
      cases: {
        A: { createdAt: '2026-01-01T00:00:00.000Z' },
        B: { createdAt: '2026-03-01T00:00:00.000Z' },
        C: { createdAt: '2026-02-01T00:00:00.000Z' },
        D: {},
      },
    };
    expect(selectedCase(state)).toBe(state.cases.B);
    expect(selectedCase({ ...state, selectedCaseId: 'toString' })).toBeNull();
    expect(selectedCase({ ...state, selectedCaseId: null })).toBeNull();
    expect(caseIdsNewestFirst(state)).toEqual(['B', 'C', 'A', 'D']);
    expect(caseIdsNewestFirst({ cases: null })).toEqual([]);
  });

  it('caseEvents: records, steps, guides by ts; records first at equal times; dismissed guides out', () => {
    const c = {
      recordIds: ['R1', 'R3'],
      scoreByRecordId: { R1: 3.5, R3: 'x' },
      componentsByRecordId: { R1: { qHit: 1 } },
      steps: [{ id: 'S2', ts: '2026-03-02T00:00:00.000Z' }, { id: 'S1', ts: '2026-03-01T00:00:00.000Z' }],
      advisors: [
        { id: 'A1', ts: '2026-03-01T00:00:00.000Z', state: 'active' },
        { id: 'A2', ts: '1970-01-01T00:00:00Z', state: 'dismissed' },
        { id: 'A3', ts: '1970-01-01T00:00:00Z', state: 'done' },
      ],
    };
    const { events, hasRange } = caseEvents(c, records);
    expect(events.map((e) => `${e.kind}:${e.record?.id ?? e.step?.id ?? e.advisor?.id}`)).toEqual([
      'advisor:A3', 'record:R1', 'step:S1', 'advisor:A1', 'step:S2', 'record:R3',
    ]);
    expect(hasRange).toBe(false);
    const r1 = events.find((e) => e.record?.id === 'R1');
    expect([r1.score, r1.components]).toEqual([3.5, { qHit: 1 }]);
    const r3 = events.find((e) => e.record?.id === 'R3');
    expect(r3.score).toBe('x');
    expect('components' in r3).toBe(false);
    expect(caseEvents({ timeTo: '2026-01-01' }, records).hasRange).toBe(true);
    // Damaged shapes give no events instead of failing.
    expect(caseEvents({ steps: 'x', advisors: [null, 3], recordIds: 5 }, records).events).toEqual([]);
  });
});

describe('limits and titles', () => {
  it.each([
    ['abc', 80], ['', 1], [null, 1], [undefined, 80], [0, 1], [401, 400], [2.5, 2.5], [-3, 1], ['120', 120],
    [Number.NaN, 80], [Infinity, 80], [{}, 80], [{ valueOf: 1, toString: 1 }, 80],
  ])('clampMaxResults(%j) = %j', (value, limit) => {
    expect(clampMaxResults(value)).toBe(limit);
  });

  it.each([[2.5, 2], [0.4, 1], [-7, 1], [1e9, 400], ['x', 80], [80, 80]])('the engine gets %j as %j', (value, limit) => {
    expect(engineLimit(value)).toBe(limit);
  });

  it.each([
    [[{ type: '학생', name: '학생3' }], '복도에서 학생끼리 심하게 다툼', '학생 학생3 복도에서 학생끼리 심하... 관련 사건'],
    [[{ type: '학생', name: '학생3' }], '', '학생 학생3 관련 사건'],
    [[{ type: '외부인', name: '김OO' }], '  급식실\n\n안전사고 ', '직접입력 김OO 급식실 안전사고 관련 사건'],
    [[], '123456789012', '미정 123456789012 관련 사건'],
  ])('default title of %j and %j', (parties, query, title) => {
    expect(defaultCaseTitle(parties, query)).toBe(title);
  });
});

describe('ranking client', () => {
  const main = { type: '학생', name: '학생1' };
  const records = [
    rec('R1', '2026-03-01T00:00:00.000Z', main),
    rec('R2', '2026-03-02T00:00:00.000Z', { type: '학부모', name: '학생1' }),
    rec('R3', '2026-03-03T00:00:00.000Z', { type: '학생', name: ' 학생1 ' }),
  ];
  const input = (over = {}) => ({
    title: ' 복도 언쟁 ', actors: [main, { type: '학부모', name: '' }, { type: '학부모', name: '1번 모' }],
    query: ' 복도 ', timeFromISO: '', timeToISO: '', maxResults: 80, onlyMainActor: false, ...over,
  });

  it('sends records, the whole case and only maxResults; a stored fractional or damaged limit goes as a whole number', async () => {
    await callEngineRank(records, { id: 'C', title: 't', maxResults: 2.5, extra: 1 }, { limit: 2.5 });
    await callEngineRank(records, { id: 'C', title: 't', maxResults: -4 });
    await callEngineRank(records, { id: 'C', title: 't' }, { limit: 'x' });
    expect(calls.map((c) => [c.args.caseItem.maxResults, c.args.opts])).toEqual([
      [2, { maxResults: 2 }], [1, undefined], [undefined, { maxResults: 80 }],
    ]);
    expect(calls[0].args.caseItem.extra).toBe(1);
    expect(calls[0].args.records).toHaveLength(3);
  });

  it('the main-party pre-filter compares type and trimmed name; results for unsent ids are dropped', async () => {
    answer = (cmd, args) => [...args.records.map((r) => ({ id: r.id, score: 1, rank: 1, reasons: 'x' })), { id: 'NOPE', score: 9 }];
    const only = await rankCaseRecords(records, { actors: [main, { type: '학부모', name: 'x' }], onlyMainActor: true }, 5);
    expect(calls[0].args.records.map((r) => r.id)).toEqual(['R1', 'R3']);
    expect(only.map((r) => [r.id, r.record.id, r.reasons])).toEqual([['R1', 'R1', []], ['R3', 'R3', []]]);
    await rankCaseRecords(records, { actors: [main], onlyMainActor: false }, 5);
    await rankCaseRecords(records, { actors: [], onlyMainActor: true }, 5);
    expect(calls.slice(1).map((c) => c.args.records.length)).toEqual([3, 3]);
  });

  it('createCase builds the case in order from the ranking; an empty title is refused without a call', async () => {
    expect(await createCase(input({ title: '  ' }), records)).toEqual({ error: '방어파일 이름을 입력하세요', pickedCount: 0 });
    expect(calls).toEqual([]);
    const made = await createCase(input({ maxResults: 1000 }), records, () => 'CASE_x', () => '2026-03-09T00:00:00.000Z');
    expect(made.pickedCount).toBe(3);
    expect(Object.keys(made.caseItem)).toEqual([
      'id', 'title', 'actors', 'onlyMainActor', 'sensFilter', 'status', 'createdAt', 'steps', 'advisors', 'query',
      'timeFrom', 'timeTo', 'maxResults', 'recordIds', 'scoreByRecordId', 'componentsByRecordId',
    ]);
    expect(made.caseItem).toMatchObject({
      id: 'CASE_x', title: '복도 언쟁', actors: [main, { type: '학부모', name: '1번 모' }], sensFilter: 'any', status: '진행중',
      query: '복도', maxResults: 400, recordIds: ['R1', 'R2', 'R3'], scoreByRecordId: { R1: 10, R2: 9, R3: 8 },
      componentsByRecordId: { R1: { qHit: 0 }, R2: { qHit: 1 }, R3: { qHit: 2 } },
    });
  });

  it('createCaseWithAdvice gives advice every record although only the main party was ranked', async () => {
    const made = await createCaseWithAdvice(input({ onlyMainActor: true }), records, () => 'C1', () => 'now');
    expect(calls.map((c) => [c.cmd, c.args.records.length])).toEqual([['engine_rank', 2], ['engine_advise', 3]]);
    expect(made.caseItem.advisors.map((a) => a.ruleId)).toEqual(['proto:pack']);
    expect(made.caseItem.recordIds).toEqual(['R1', 'R3']);
  });

  it('a rejected engine call rejects the create', async () => {
    answer = () => { throw new Error('invalid args `records` for command `engine_rank`: missing field `summary`'); };
    await expect(createCaseWithAdvice(input(), records)).rejects.toThrow(/missing field/);
  });

  it('addRecordsToCase appends once and rewrites scores: members the ranking misses get 0 and keep old components', async () => {
    const c = {
      id: 'C', title: 't', recordIds: ['R1', 'GONE'], maxResults: 80, keep: 'x',
      scoreByRecordId: { R1: 5, GONE: 2, OLD: 7 }, componentsByRecordId: { GONE: { qHit: 9 } },
    };
    answer = () => [{ id: 'R2', score: 4, rank: 1, reasons: [], components: { qHit: 1 } }, { id: 'R3', score: 3, rank: 2, reasons: [], components: { qHit: 2 } }];
    const next = await addRecordsToCase(c, records, [' R2 ', '', 'R1', 'R2']);
    expect(next.recordIds).toEqual(['R1', 'GONE', 'R2']);
    expect(next.scoreByRecordId).toEqual({ R1: 0, GONE: 0, OLD: 7, R2: 4, R3: 3 });
    expect(next.componentsByRecordId).toEqual({ GONE: { qHit: 9 }, R2: { qHit: 1 }, R3: { qHit: 2 } });
    expect(next.keep).toBe('x');
    expect(c.recordIds).toEqual(['R1', 'GONE']);
    expect(calls[0].args.caseItem.recordIds).toEqual(['R1', 'GONE', 'R2']);

    // Without a record list the ids are only appended.
    const plain = await addRecordsToCase(c, undefined, ['R9']);
    expect(plain.recordIds).toEqual(['R1', 'GONE', 'R9']);
    expect(plain.scoreByRecordId).toBe(c.scoreByRecordId);
    expect(calls).toHaveLength(1);

    // An id already there: nothing appended, but ranked again.
    answer = () => [];
    const again = await addRecordsToCase({ recordIds: ['R1'], scoreByRecordId: { R1: 3 } }, records, ['R1']);
    expect([again.recordIds, again.scoreByRecordId]).toEqual([['R1'], { R1: 0 }]);
    // A damaged case without recordIds gets a list.
    expect((await addRecordsToCase({ id: 'X' }, records, ['R1'])).recordIds).toEqual(['R1']);
  });

  it('rankUpdateCandidates drops members after ranking with the case limit', async () => {
    const got = await rankUpdateCandidates({ recordIds: ['R1'], maxResults: 2 }, records);
    expect(calls[0].args.opts).toEqual({ maxResults: 2 });
    expect(got.map((r) => r.id)).toEqual(['R2', 'R3']);
    await rankUpdateCandidates({ recordIds: ['R1'] }, records);
    expect(calls[1].args.opts).toEqual({ maxResults: 80 });
  });
});

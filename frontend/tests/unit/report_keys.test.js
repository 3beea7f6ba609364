import { describe, expect, it } from 'vitest';

process.env.TZ = 'Asia/Seoul';

const {
  localDateKey, shortId, normalizeSummaryKey, summaryDedupeKey, dedupeBySummaryKey, normalizeReportKeyText,
  dedupeReportRecords, reportRecords, groupByLocalDate,
} = await import('../../src/report/dedupe.js');
const {
  inReportPeriod, reportTokens, reportKeywordHits, reportRanks, inclusionBasis, inclusionReasonText, inclusionChips,
} = await import('../../src/report/inclusion.js');
const { hashCover, reportCover } = await import('../../src/report/hash.js');
const reportHash = (caseItem, list) => hashCover(reportCover(caseItem, list));

const rec = (id, ts, summary, over = {}) => ({
  id, ts, summary, actor: { type: '학부모', name: '김민원' }, related: [], place: '교실', placeOther: '', lv: 'LV2', ...over,
});

describe('day keys and short ids', () => {
  it.each([
    ['2026-03-18T14:59:00.000Z', '2026-03-18'],
    ['2026-03-18T15:00:00.000Z', '2026-03-19'], // midnight in Seoul
    ['not a time at all', 'not a time'],
    ['', ''],
    [null, ''],
  ])('localDateKey(%j) = %j', (ts, key) => {
    expect(localDateKey(ts)).toBe(key);
  });
  it.each([
    ['REC_1', 'REC_1'],
    ['0123456789', '0123456789'],
    ['REC_abcdef_123456', 'REC_…3456'],
    ['', ''],
  ])('shortId(%j) = %j', (id, out) => {
    expect(shortId(id)).toBe(out);
  });
});

describe('the two de-duplication keys', () => {
  it('normalise case, blanks and zero-width characters (key A) or punctuation too (key B)', () => {
    expect(normalizeSummaryKey('  Hello\u200B  World\uFEFF\n!  ')).toBe('hello world !');
    expect(normalizeReportKeyText('  Hello,  World!! 복도—언쟁 3/18 ')).toBe('hello world 복도언쟁 318');
  });

  it.each([
    // [second summary, kept by key A (timeline), kept by key B (facts, list, PDF)]
    ['복도에서 언쟁함!', 2, 1],
    ['복도에서, 언쟁함', 2, 1],
    ['복도에서   언쟁함.', 1, 1],
    ['  복도에서 언쟁함.  ', 1, 1],
    ['복도에서 언쟁함.', 1, 1],
    ['교실에서 언쟁함.', 2, 2],
  ])('same day, party, place: %j after "복도에서 언쟁함." keeps %i (A) and %i (B)', (second, a, b) => {
    const one = rec('R1', '2026-03-18T01:00:10.000Z', '복도에서 언쟁함.');
    const two = rec('R2', '2026-03-18T01:00:50.000Z', second);
    expect(dedupeBySummaryKey([one, two])).toHaveLength(a);
    expect(dedupeReportRecords([one, two])).toHaveLength(b);
  });

  it('blank or letter-case differences are merged by both keys', () => {
    const one = rec('R1', '2026-03-18T01:00:00.000Z', 'Shouted  at Teacher');
    const two = rec('R2', '2026-03-18T01:00:30.000Z', 'shouted at teacher');
    expect(summaryDedupeKey(one)).toBe(summaryDedupeKey(two));
    expect(dedupeBySummaryKey([one, two]).map((r) => r.id)).toEqual(['R1']);
    expect(dedupeReportRecords([one, two]).map((r) => r.id)).toEqual(['R1']);
  });

  it('key B keeps two incidents of one day at different minutes; key A merges them', () => {
    const morning = rec('R_AM', '2026-03-18T00:10:00.000Z', '같은 항의 전화');
    const evening = rec('R_PM', '2026-03-18T09:45:00.000Z', '같은 항의 전화');
    const sameMinute = rec('R_AM2', '2026-03-18T00:10:59.000Z', '같은 항의 전화!');
    expect(dedupeBySummaryKey([morning, evening, sameMinute]).map((r) => r.id)).toEqual(['R_AM', 'R_AM2']);
    expect(dedupeReportRecords([morning, evening, sameMinute]).map((r) => r.id)).toEqual(['R_AM', 'R_PM']);
  });

  it('another party, place or day is another key; missing members do not throw', () => {
    const one = rec('R1', '2026-03-18T01:00:00.000Z', '같음');
    const others = [
      rec('R2', '2026-03-18T01:00:00.000Z', '같음', { actor: { type: '학생', name: '김민원' } }),
      rec('R3', '2026-03-18T01:00:00.000Z', '같음', { place: '기타', placeOther: '운동장' }),
      rec('R4', '2026-03-19T01:00:00.000Z', '같음'),
    ];
    expect(dedupeReportRecords([one, ...others])).toHaveLength(4);
    expect(dedupeBySummaryKey([one, ...others])).toHaveLength(4);
    expect(dedupeReportRecords([{}, {}, null])).toHaveLength(1);
    expect(dedupeReportRecords('junk')).toEqual([]);
  });

  it('report records are sorted by time; groups by local day in key order', () => {
    const list = [
      rec('R3', '2026-03-19T02:00:00.000Z', 'c'),
      rec('R1', '2026-03-18T01:00:00.000Z', 'a'),
      rec('R2', '2026-03-18T16:00:00.000Z', 'b'), // already the 19th in Seoul
    ];
    expect(reportRecords(list).map((r) => r.id)).toEqual(['R1', 'R2', 'R3']);
    expect(groupByLocalDate(reportRecords(list)).map((g) => [g.key, g.records.map((r) => r.id)]))
      .toEqual([['2026-03-18', ['R1']], ['2026-03-19', ['R2', 'R3']]]);
  });
});

describe('period, keywords and ranks', () => {
  it.each([
    ['', '2026-01-01', '2026-02-01', true],
    ['2026-01-15T00:00:00Z', '2026-01-01', '2026-02-01', true],
    ['2025-12-31T00:00:00Z', ' 2026-01-01 ', '', false],
    ['2026-03-01T00:00:00Z', '', '2026-02-01', false],
    ['2026-03-01T00:00:00Z', '  ', '  ', true],
  ])('inReportPeriod(%j, %j, %j) = %j', (t, from, to, inside) => {
    expect(inReportPeriod(t, from, to)).toBe(inside);
  });

  it('tokens are runs of latin letters, digits and Hangul of two or more units', () => {
    expect(reportTokens('폭언 A 전화2회, ㅋㅋ abc-de 가')).toEqual(['폭언', '전화2회', 'ㅋㅋ', 'abc', 'de']);
    expect(reportKeywordHits('폭언 전화 abc', '학부모가 전화로 ABC 요구')).toEqual({ hit: 2, total: 3 });
    expect(reportKeywordHits('! a', '무엇이든')).toEqual({ hit: 0, total: 0 });
  });

  it('ranks by score, ties by id; records without a score get none', () => {
    const list = [{ id: 'B' }, { id: 'A' }, { id: 'C' }, { id: 'D' }];
    const ranks = reportRanks(list, { A: 0.5, B: 0.5, C: 0.9, D: 'high' });
    expect(['A', 'B', 'C', 'D'].map(ranks.rankOf)).toEqual([2, 3, 1, null]);
    expect(ranks.total).toBe(4);
    const none = reportRanks(list, undefined);
    expect(list.map((r) => none.rankOf(r.id))).toEqual([null, null, null, null]);
  });
});

describe('inclusion basis and reasons', () => {
  const caseItem = {
    actors: [{ type: '학부모', name: '김민원' }, { type: '학생', name: '학생3' }],
    query: '폭언 전화', timeFrom: '2026-03-01T00:00:00.000Z', timeTo: '',
  };
  it.each([
    ['main party, ranked snapshot', rec('R1', '2026-03-18T01:00:00Z', '전화로 폭언', { related: [{ type: '학생', name: '학생3' }] }),
      [0.8765, 1, 3, true], '스냅샷 · 주요 당사자(기본 포함) · 관련자 1 · 키워드 2/2 · 기간 내 · 점수 0.88(#1/3)',
      ['스냅샷', '주요 당사자', '관련자 1', '키워드 2/2', '기간 내', '점수 0.88 #1/3']],
    ['second party, scored, outside the period', rec('R2', '2026-02-01T00:00:00Z', '문자', { actor: { type: '학생', name: ' 학생3 ' } }),
      [0.1, null, 3, false], '자동(랭킹) · 당사자 일치 · 키워드 0/2 · 기간 외 · 점수 0.10',
      ['자동(랭킹)', '당사자', '키워드 0/2', '기간 외', '점수 0.10']],
    ['no score at all', rec('R3', '2026-03-02T00:00:00Z', '폭언', { actor: { type: '외부인', name: 'x' } }),
      [null, null, 3, false], '자동 · 키워드 1/2 · 기간 내', ['자동', '키워드 1/2', '기간 내']],
  ])('%s', (_name, record, [score, rank, total, snap], text, chips) => {
    const basis = inclusionBasis(record, caseItem, score, rank, total, snap);
    expect(inclusionReasonText(basis)).toBe(text);
    const html = inclusionChips(basis);
    expect(html.startsWith('<div class="paperReason">')).toBe(true);
    expect([...html.matchAll(/<span class="chip[^"]*">([^<]*)<\/span>/g)].map((m) => m[1])).toEqual(chips);
  });

  it('a case without period or query says nothing of either', () => {
    const basis = inclusionBasis(rec('R', '', 'x'), { actors: [] }, null, null, 1, false);
    expect(basis).toMatchObject({ hasRange: false, inRange: true, qTotal: 0, isMainActor: false, actorHit: false });
    expect(inclusionReasonText(basis)).toBe('자동');
    expect(inclusionChips(inclusionBasis(rec('R', '', 'x', { actor: { type: '학생', name: '<b>' } }), { actors: [{ type: '학생', name: '<b>' }] }, 1, 1, 1, true)))
      .toContain('class="chip chipTone">주요 당사자<');
  });
});

describe('report hash', () => {
  const caseItem = { id: 'CASE_1', title: '사건', recordIds: ['R1'] };
  it('is 64 hex digits and differs at every opening', async () => {
    const one = await reportHash(caseItem, [rec('R1', '2026-03-18T01:00:00Z', 'a')]);
    await new Promise((r) => setTimeout(r, 3));
    const two = await reportHash(caseItem, [rec('R1', '2026-03-18T01:00:00Z', 'a')]);
    expect(one).toMatch(/^[0-9a-f]{64}$/);
    expect(two).toMatch(/^[0-9a-f]{64}$/);
    expect(two).not.toBe(one);
  });
  it('is null when the platform has no crypto or the case cannot be written', async () => {
    const cyclic = { id: 'X' };
    cyclic.self = cyclic;
    expect(await reportHash(cyclic, [])).toBeNull();
    const saved = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
    Object.defineProperty(globalThis, 'crypto', { value: undefined, configurable: true });
    try {
      expect(await reportHash(caseItem, [])).toBeNull();
    } finally {
      Object.defineProperty(globalThis, 'crypto', saved);
    }
  });
});

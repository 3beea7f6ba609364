import { beforeAll, describe, expect, it } from 'vitest';

process.env.TZ = 'Asia/Seoul';

const { createSealedRecord, amendSealedRecord } = await import('../../src/core/seal.js');
const { buildPaperPayload, proposedFileName, stepSummary } = await import('../../src/report/payload.js');

const base = (id, ts, summary, over = {}) => ({
  id, ts, storeType: '전화', storeOther: '', lv: 'LV3', actor: { type: '학부모', name: '김민원' }, related: [],
  place: '교실', placeOther: '', summary, ...over,
});

const TIME = new Date('2026-03-20T05:07:00.000Z');

let sealed;
let amended;
beforeAll(async () => {
  sealed = await createSealedRecord(base('REC_aaaaaaaa_1', '2026-03-18T01:00:00.000Z', '  전화로 폭언함  '));
  const second = await createSealedRecord(base('REC_bbbbbbbb_2', '2026-03-18T03:30:00.000Z', '교문 앞 항의'));
  amended = await amendSealedRecord(second, { ...second, summary: '교문 앞에서 항의함' }, { reason: '표현 보완' });
});

function caseOf(over = {}) {
  return {
    id: 'CASE_1', title: '3월 민원', actors: [{ type: '학부모', name: '김민원' }], status: '진행중',
    createdAt: '2026-03-01T00:00:00.000Z', steps: [], advisors: [], query: ' 폭언 전화 ', timeFrom: '', timeTo: '',
    recordIds: ['REC_aaaaaaaa_1', 'REC_bbbbbbbb_2'], scoreByRecordId: { REC_aaaaaaaa_1: 0.9, REC_bbbbbbbb_2: 0.4 },
    ...over,
  };
}

// The members and kinds that export_case_pdf decodes.
function expectDecodable(paper) {
  expect(Object.keys(paper)).toEqual(['title', 'caseId', 'generatedAt', 'hashSha256', 'overviewLines', 'advisors', 'facts', 'records']);
  for (const key of ['title', 'caseId', 'generatedAt', 'hashSha256']) expect(typeof paper[key]).toBe('string');
  for (const key of ['overviewLines', 'advisors', 'facts']) {
    expect(Array.isArray(paper[key])).toBe(true);
    for (const t of paper[key]) expect(typeof t).toBe('string');
  }
  for (const row of paper.records) {
    for (const key of ['when', 'kind', 'lv', 'actor', 'place', 'summary', 'id']) expect(typeof row[key]).toBe('string');
    if (row.kind === 'record') {
      expect(Object.keys(row)).toHaveLength(13);
      for (const key of ['reason', 'originalSealedAt', 'lastSealedAt', 'integrityHash']) expect(typeof row[key]).toBe('string');
      expect(Number.isInteger(row.revisionCount) && row.revisionCount >= 0 && row.revisionCount < 2 ** 32).toBe(true);
      expect(row.revisionTrail.every((t) => typeof t === 'string')).toBe(true);
    } else {
      expect(Object.keys(row)).toHaveLength(7);
    }
  }
}

describe('buildPaperPayload', () => {
  it('fills every member of a case with sealed and amended records', () => {
    const paper = buildPaperPayload(caseOf(), [amended, sealed], TIME, 'ab'.repeat(32));
    expectDecodable(paper);
    expect(paper.title).toBe('3월 민원 — 상황 경위 및 기록 정리서');
    expect(paper.generatedAt).toBe('2026.03.20  14:07');
    expect(paper.hashSha256).toBe('ab'.repeat(32));
    expect(paper.overviewLines).toEqual([
      '기간: -', '당사자(Actor): 학부모 · 김민원', '방어 필요 상황 요약: 폭언 전화',
      '기록 포함 기준: 스냅샷(recordIds)에 명시된 기록',
    ]);
    expect(paper.facts).toEqual([
      '2026-03-18 — 학부모 김민원(교실): 전화로 폭언함 [REC_…aa_1] / 학부모 김민원(교실): 교문 앞에서 항의함 [REC_…bb_2]'
        .replace('전화로 폭언함', '  전화로 폭언함  '),
    ]);
    const [first, second] = paper.records;
    expect(first).toMatchObject({
      when: '2026.03.18  10:00', kind: 'record', lv: 'LV3', actor: '학부모 김민원', place: '교실',
      summary: '전화로 폭언함', id: 'REC_aaaaaaaa_1', revisionCount: 1,
      reason: '스냅샷 · 주요 당사자(기본 포함) · 키워드 2/2 · 점수 0.90(#1/2)',
    });
    expect(first.integrityHash).toMatch(/^[0-9a-f]{64}$/);
    expect(first.originalSealedAt).toBe(first.lastSealedAt);
    expect(second.revisionCount).toBe(2);
    expect(second.revisionTrail).toHaveLength(2);
    expect(second.revisionTrail[0]).toMatch(/^정정 · \d{4}\.\d\d\.\d\d {2}\d\d:\d\d · 표현 보완 · [0-9a-f]{10}…[0-9a-f]{8}$/);
    expect(second.revisionTrail[1]).toMatch(/^원본 · .* · /);
    expect(second.reason).toBe('스냅샷 · 주요 당사자(기본 포함) · 키워드 0/2 · 점수 0.40(#2/2)');
  });

  it('a period with one side; no scores give no score part and no rank', () => {
    const paper = buildPaperPayload(caseOf({ timeFrom: '2026-03-18T00:00:00.000Z', scoreByRecordId: {} }), [sealed], TIME, null);
    expect(paper.overviewLines[0]).toBe('기간: 2026.03.18  09:00 ~ -');
    expect(paper.records[0].reason).toBe('스냅샷 · 주요 당사자(기본 포함) · 키워드 2/2 · 기간 내');
    expect(paper.hashSha256).toBe('');
  });

  it('ten records of one day: six in the facts line, all in the rows', () => {
    const day = Array.from({ length: 10 }, (_, i) => base(`R${i}`, `2026-03-18T0${i}:00:00.000Z`, `기록 ${i}`));
    const paper = buildPaperPayload(caseOf(), day, TIME, '');
    expect(paper.facts).toHaveLength(1);
    expect(paper.facts[0].split(' / ')).toHaveLength(6);
    expect(paper.records.filter((r) => r.kind === 'record')).toHaveLength(10);
    expectDecodable(paper);
  });

  it('key B merges only records of the same minute (facts, rows)', () => {
    const list = [
      base('R1', '2026-03-18T01:00:05.000Z', '복도에서 언쟁함.'),
      base('R2', '2026-03-18T01:00:40.000Z', '복도에서, 언쟁함!'),
      base('R3', '2026-03-18T06:00:00.000Z', '복도에서 언쟁함.'),
    ];
    const paper = buildPaperPayload(caseOf(), list, TIME, '');
    expect(paper.records.map((r) => r.id)).toEqual(['R1', 'R3']);
  });

  it('a case without records sends the step rows only, no facts, and the automatic basis', () => {
    const steps = [
      { id: 'STEP_2', ts: '2026-03-19T00:00:00.000Z', name: '학부모 상담', note: '', text: '', place: '', owner: '', lv: '' },
      { id: 'STEP_1', ts: '2026-03-18T00:00:00.000Z', name: '', note: '', text: '  ', place: '상담실', owner: '담임', lv: 'LV2' },
      { id: 'STEP_3', ts: '2026-03-20T00:00:00.000Z', name: ' 보고 ', note: ' 교감 ', text: '', place: '', owner: '', lv: '' },
      { id: 'STEP_4', ts: '2026-03-21T00:00:00.000Z', name: 'x', note: 'y', text: ' 직접 쓴 내용 ', place: '', owner: '', lv: '' },
    ];
    const paper = buildPaperPayload(caseOf({ recordIds: [], steps }), [], TIME, '');
    expectDecodable(paper);
    expect(paper.facts).toEqual([]);
    expect(paper.overviewLines[3]).toBe('기록 포함 기준: 자동 매칭(당사자/관련자/기간/키워드) + 점수(랭킹) 기반');
    expect(paper.records).toEqual([
      { when: '2026.03.18  09:00', kind: 'step', lv: 'LV2', actor: '담임', place: '상담실', summary: '-', id: 'STEP_1' },
      { when: '2026.03.19  09:00', kind: 'step', lv: '', actor: '-', place: '-', summary: '학부모 상담', id: 'STEP_2' },
      { when: '2026.03.20  09:00', kind: 'step', lv: '', actor: '-', place: '-', summary: '보고 — 교감', id: 'STEP_3' },
      { when: '2026.03.21  09:00', kind: 'step', lv: '', actor: '-', place: '-', summary: '직접 쓴 내용', id: 'STEP_4' },
    ]);
    expect(stepSummary({ text: '', name: '', note: ' 메모 ' })).toBe('메모');
  });

  it('guides: the first five in every state, dismissed too, first body line only', () => {
    const advisors = [
      { id: 'A1', title: ' 기록 보존 ', body: '첫 줄\n\n둘째 줄', level: 'warn', state: 'active', tags: [] },
      { id: 'A2', title: '숨긴 가이드', body: '', level: 'info', state: 'dismissed', tags: [] },
      { id: 'A3', title: '', body: '\n  \n  셋째 가이드 본문  ', level: 'critical', state: 'done', tags: [] },
      { id: 'A4', title: 'x', body: 'y', level: '', state: 'active', tags: [] },
      { id: 'A5', title: '다섯', body: '', level: 'info', state: 'active', tags: [] },
      { id: 'A6', title: '여섯', body: '', level: 'info', state: 'active', tags: [] },
    ];
    const paper = buildPaperPayload(caseOf({ advisors }), [], TIME, '');
    expect(paper.advisors).toEqual([
      '[WARN] 기록 보존 — 첫 줄', '[INFO] 숨긴 가이드', '[CRITICAL]  — 셋째 가이드 본문', '[INFO] x — y', '[INFO] 다섯',
    ]);
  });

  it('bad input: missing envelopes, odd members and hostile text still decode', () => {
    const hostile = '<script>alert(1)</script>"\'&';
    const list = [
      { id: 7, ts: 12345, summary: 42, actor: null, place: null, lv: null },
      { id: 'R_noenv', ts: 'not a time', summary: hostile, actor: { type: hostile, name: hostile }, place: '기타', placeOther: hostile },
      null,
      'junk',
    ];
    const steps = [{ id: 5, ts: null, name: null, note: undefined, text: 3, owner: 9, place: null, lv: 2 }, null];
    const advisors = [{ title: null, body: 7, level: 5, state: 'x' }, null];
    const paper = buildPaperPayload(
      caseOf({ title: hostile, id: 9, actors: [null, { type: 3 }], query: 5, steps, advisors, scoreByRecordId: { 7: NaN } }),
      list, 'not a time', 12,
    );
    expectDecodable(paper);
    expect(paper.generatedAt).toBe('not a time');
    expect(paper.hashSha256).toBe('12');
    expect(paper.records.map((r) => r.id)).toEqual(['7', 'R_noenv', '5']);
    expect(paper.records[1]).toMatchObject({ when: 'not a time', actor: `직접입력 ${hostile}`, summary: hostile });
    expect(JSON.parse(JSON.stringify(paper))).toEqual(paper);
  });
});

describe('proposed file name', () => {
  it.each([
    ['3/18 복도 언쟁', '3 18 복도 언쟁__사건보고서.pdf'],
    ['학부모  민원   대응', '학부모 민원 대응__사건보고서.pdf'],
    ['a\\b:c*d?e"f<g>h|i', 'a b c d e f g h i__사건보고서.pdf'],
    ['../../etc/passwd', '.. .. etc passwd__사건보고서.pdf'],
    ['줄\n바꿈\t탭\u0000널\u007f', '줄 바꿈 탭 널 __사건보고서.pdf'],
    ['  ', '__사건보고서.pdf'],
    [undefined, '__사건보고서.pdf'],
  ])('%j proposes %j', (title, name) => {
    expect(proposedFileName(title)).toBe(name);
  });
});

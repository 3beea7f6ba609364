// @vitest-environment happy-dom
import { beforeAll, describe, expect, it } from 'vitest';

process.env.TZ = 'Asia/Seoul';

const { createSealedRecord, amendSealedRecord } = await import('../../src/core/seal.js');
const { paperBody, paperDialogMarkup } = await import('../../src/report/preview.js');
const { paperStyleText, injectPaperStyles } = await import('../../src/report/paperstyles.js');

const base = (id, ts, summary, over = {}) => ({
  id, ts, storeType: '전화', storeOther: '', lv: 'LV3', actor: { type: '학부모', name: '김민원' }, related: [],
  place: '교실', placeOther: '', summary, ...over,
});
const recordEvents = (records) => records.map((record) => ({ kind: 'record', ts: record.ts, record }));
const TIME = new Date('2026-03-20T05:07:00.000Z');

function caseOf(over = {}) {
  return {
    id: 'CASE_1', title: '3월 민원', actors: [{ type: '학부모', name: '김민원' }], status: '진행중',
    createdAt: '2026-03-01T00:00:00.000Z', steps: [], advisors: [], query: '폭언', timeFrom: '', timeTo: '',
    recordIds: ['R1'], ...over,
  };
}

function sheet(html) {
  const div = document.createElement('div');
  div.innerHTML = html;
  return div;
}
const sectionOf = (root, n) => root.querySelectorAll('.paperSection')[n - 1];
const texts = (root, sel) => [...root.querySelectorAll(sel)].map((el) => el.textContent);

let sealed;
let amended;
beforeAll(async () => {
  sealed = await createSealedRecord(base('REC_aaaaaaaa_1', '2026-03-18T01:00:00.000Z', '전화로 폭언함'));
  const b = await createSealedRecord(base('REC_bbbbbbbb_2', '2026-03-18T03:30:00.000Z', '교문 앞 항의'));
  amended = await amendSealedRecord(b, { ...b, summary: '교문 앞에서 항의함' }, { reason: '표현 보완' });
});

describe('paperBody', () => {
  it('title, meta, overview grid and the six sections in order', () => {
    const c = caseOf({ timeFrom: '2026-03-18T00:00:00.000Z', query: '  폭언 항의  ' });
    const root = sheet(paperBody(c, [amended, sealed], recordEvents([sealed, amended]), TIME, 'f'.repeat(64)));
    expect(root.querySelector('.paperTitle').textContent).toBe('3월 민원 — 사실관계·기록·내 조치 로그 정리서');
    expect(root.querySelector('.paperMeta').textContent)
      .toBe('사건 ID: CASE_1 · 생성: 2026.03.01  09:00 · 출력: 2026.03.20  14:07');
    expect(texts(root, '.paperK')).toEqual(['기간', '당사자(Actor)', '방어 필요 상황 요약', '포함 근거', '무결성 해시(SHA-256)']);
    expect(texts(root, '.paperV')).toEqual([
      '2026.03.18  09:00 ~ —', '학부모 · 김민원', '폭언 항의',
      '스냅샷 포함: 사건에 명시적으로 포함된 기록(recordIds) 기준', 'f'.repeat(64),
    ]);
    expect(root.querySelector('.paperV code').textContent).toBe('f'.repeat(64));
    expect(texts(root, '.paperH')).toEqual([
      '1) 핵심 권고(대응 가이드)', '2) 사실관계 요약(날짜별)', '3) 증거 타임라인(요약)', '4) 내 조치 로그 내역', '5) 기록 목록', '6) 확인/서명',
    ]);
    expect(texts(root, '.sigBox .sigTitle')).toEqual(['작성자', '확인자(검토)']);
  });

  it('every table cell carries its column name; seal lines from the envelope', () => {
    const root = sheet(paperBody(caseOf(), [sealed, amended], recordEvents([sealed, amended]), TIME, null));
    const [timeline, list] = root.querySelectorAll('table.paperTable.paperTableResponsive');
    const labels = (t) => [...t.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((td) => td.getAttribute('data-label')));
    expect(labels(timeline)[0]).toEqual(['시간', '유형', '주체', '장소', 'LV', '내용', 'ID']);
    expect(labels(list)[1]).toEqual(['ID', '시간', '유형', 'LV', '주체', '장소', '요약']);
    expect(texts(timeline, 'th')).toEqual(['시간', '유형', '주체', '장소', 'LV', '내용', 'ID']);
    const amendedRow = [...list.querySelectorAll('tbody tr')][1];
    const lines = texts(amendedRow.children[6], '.muted');
    expect(lines[0]).toBe('포함근거: 스냅샷 · 주요 당사자(기본 포함) · 키워드 0/1');
    expect(lines[1]).toMatch(/^최초 입력봉인: \d{4}\.\d\d\.\d\d {2}\d\d:\d\d · 최종 수정봉인: \d{4}/);
    expect(lines[2]).toMatch(/^수정이력: 정정 1회 \/ REV 2 · 현재 해시 [0-9a-f]{10}…[0-9a-f]{8}$/);
    expect(lines[3]).toMatch(/^최근 revision: 정정 · .* · 표현 보완 · .* \/ 원본 · /);
    expect(amendedRow.children[2].textContent).toBe('전화');
    expect(amendedRow.querySelector('.paperReason')).not.toBeNull();
    const firstTimeline = [...timeline.querySelectorAll('tbody tr')][0];
    expect(texts(firstTimeline.children[5], '.muted')[0]).toMatch(/ · 기록 봉인: /);
    expect(root.querySelector('.paperV:last-child').textContent).toBe('—');
  });

  it('a day of ten records lists eight and says how many more; facts and list merge by key B', () => {
    const day = Array.from({ length: 10 }, (_, i) => base(`R${i}`, `2026-03-18T0${i}:00:00.000Z`, `기록 ${i}`));
    const twin = base('R_twin', '2026-03-18T00:00:30.000Z', '기록, 0!');
    const root = sheet(paperBody(caseOf(), [...day, twin], recordEvents([...day, twin]), TIME, null));
    const facts = sectionOf(root, 2);
    expect(facts.querySelectorAll('.paperFactDay li')).toHaveLength(8);
    expect(texts(facts, '.paperFactDay > .muted')).toEqual(['※ 2건 추가 기록은 ‘기록 목록’ 표 참조']);
    expect(sectionOf(root, 5).querySelectorAll('tbody tr')).toHaveLength(10);
    // Key A keeps the twin in the timeline table, as its punctuation differs.
    expect(sectionOf(root, 3).querySelectorAll('tbody tr')).toHaveLength(11);
  });

  it('guides: dismissed ones left out, empty title, level chips, tags, several body lines', () => {
    const advisors = [
      { id: 'A1', title: '', body: '첫 줄\n둘째 줄', level: 'warn', state: 'active', tags: ['t1', 't2', 't3', 't4'] },
      { id: 'A2', title: '숨김', body: 'x', level: 'info', state: 'dismissed', tags: [] },
    ];
    const root = sheet(paperBody(caseOf({ advisors }), [], [], TIME, null));
    const blocks = sectionOf(root, 1).querySelectorAll('.advisorBlock');
    expect(blocks).toHaveLength(1);
    expect(blocks[0].querySelector('.advisorTitle').textContent).toBe('권고');
    expect(texts(blocks[0], '.chip')).toEqual(['warn', '—', 't1', 't2', 't3']);
    expect(texts(blocks[0], '.chipTone')).toEqual(['warn', '—']);
    expect(blocks[0].querySelector('.advisorBody').textContent).toBe('첫 줄\n둘째 줄');
    expect(root.textContent).not.toContain('숨김');
  });

  it('an empty case shows each section\'s empty text; steps appear in the timeline and the log', () => {
    const steps = [
      { id: 'S2', ts: '2026-03-19T00:00:00.000Z', name: '상담', note: '학부모와 통화' },
      { id: 'S1', ts: '2026-03-18T00:00:00.000Z', name: '', note: '' },
    ];
    const empty = sheet(paperBody(caseOf({ recordIds: [] }), [], [], TIME, null));
    expect(sectionOf(empty, 1).querySelector('.muted').textContent).toBe('현재 사건에 등록된 핵심 권고가 없어요.');
    expect(sectionOf(empty, 2).querySelector('.muted').textContent).toBe('기록이 없어요.');
    expect(sectionOf(empty, 4).querySelector('.muted').textContent).toBe('등록된 내 조치 로그가 없어요.');
    expect(texts(empty, '.paperV')[3]).toBe('자동 매칭: 당사자/관련자/기간/키워드 신호 + 점수(랭킹) 기반으로 포함');
    const events = steps.map((step) => ({ kind: 'step', ts: step.ts, step }));
    const root = sheet(paperBody(caseOf({ steps }), [], events, TIME, null));
    expect(texts(sectionOf(root, 4), 'li')).toEqual(['2026.03.18  09:00 — : ', '2026.03.19  09:00 — 상담: 학부모와 통화']);
    const row = sectionOf(root, 3).querySelector('tbody tr');
    expect([...row.children].map((td) => td.textContent)).toEqual(['2026.03.19  09:00', '내 조치 로그', '—', '—', '—', '상담 — 학부모와 통화', '—']);
  });

  it('bad input: hostile text is escaped everywhere, records without envelopes or odd members render', () => {
    const hostile = '<img src=x onerror=alert(1)>"\'&';
    const recs = [
      base(hostile, '2026-03-18T01:00:00.000Z', hostile, { actor: { type: hostile, name: hostile }, place: '기타', placeOther: hostile, lv: hostile, storeType: hostile }),
      { id: 'R_bare', ts: 'not a time' },
      { id: 'R_noTimes', ts: '2026-03-18T02:00:00.000Z', summary: 'x', integrity: { schema: 'hearthlog-record/v10', revisions: [] } },
    ];
    const c = caseOf({
      title: hostile, id: hostile, query: hostile, actors: [{ type: hostile, name: hostile }],
      advisors: [{ title: hostile, body: hostile, level: hostile, tags: [hostile], state: 'active' }],
      steps: [{ id: hostile, ts: hostile, name: hostile, note: hostile }], createdAt: hostile,
    });
    const events = [...recordEvents(recs), { kind: 'step', ts: '', step: c.steps[0] }, { kind: 'advisor', advisor: c.advisors[0] }, null];
    const html = paperBody(c, [...recs, null], events, TIME, hostile);
    const root = sheet(html);
    expect(root.querySelector('img')).toBeNull();
    expect(root.querySelectorAll('[onerror]')).toHaveLength(0);
    expect(html).not.toContain('<img');
    expect(root.querySelector('.paperTitle').textContent.startsWith(hostile)).toBe(true);
    expect(sectionOf(root, 5).querySelectorAll('tbody tr')).toHaveLength(3);
  });
});

describe('the preview dialog and its style sheet', () => {
  it('has its head, actions and viewport', () => {
    const root = sheet(paperDialogMarkup('<p>x</p>'));
    const dialog = root.querySelector('dialog#paperModal.modal.paperModal');
    expect(dialog).not.toBeNull();
    expect(dialog.querySelector('.modalHead .paperModalLead .h2').textContent).toBe('사건 보고서(페이퍼)');
    expect(dialog.querySelector('.paperModalLead .muted').textContent).toBe('A4 문서 형식으로 바로 PDF 저장할 수 있어요.');
    expect([...dialog.querySelectorAll('.paperModalActions button')].map((b) => [b.textContent, b.dataset.action]))
      .toEqual([['PDF로 저장', 'print-paper'], ['닫기', 'close-paper']]);
    expect(dialog.querySelector('.paperViewport').getAttribute('aria-label')).toBe('페이퍼 미리보기');
    expect(dialog.querySelector('.paperViewport > .paperSheet > .paperContent').innerHTML).toBe('<p>x</p>');
  });

  it('is injected once as #paperStyles with its breakpoints and print rules', () => {
    const css = paperStyleText();
    for (const rule of ['@media (max-width: 960px)', '@media (max-width: 720px)', '@media (max-width: 420px)', '@media print',
      'size: A4', 'content: attr(data-label)', 'word-break: keep-all', 'table-layout: fixed', 'grid-template-columns: 150px 1fr']) {
      expect(css).toContain(rule);
    }
    injectPaperStyles();
    injectPaperStyles();
    const styles = document.head.querySelectorAll('style#paperStyles');
    expect(styles).toHaveLength(1);
    expect(styles[0].textContent).toBe(css);
    expect(() => injectPaperStyles(null)).not.toThrow();
  });
});

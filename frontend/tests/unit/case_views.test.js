// The case screens' pure parts: day grouping, timeline chips, the score
// breakdown (also against the real engine's components), the add-records
// list and filters, the case list and the opened case.
import { beforeAll, describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { newCaseDraft } from '../../src/core/drafts.js';

// Day pills follow the local date; the tests run at UTC+9.
process.env.TZ = 'Asia/Seoul';

let tl;
let bd;
let detail;
let upd;
let ws;
let slots;
beforeAll(async () => {
  tl = await import('../../src/cases/timeline.js');
  bd = await import('../../src/cases/breakdown.js');
  detail = await import('../../src/cases/detail.js');
  upd = await import('../../src/cases/addrecords.js');
  ws = await import('../../src/cases/workspace.js');
  slots = await import('../../src/shell/slots.js');
});

const rec = (id, ts, over = {}) => ({
  id, ts, storeType: '문서', storeOther: '', lv: 'LV2', actor: { type: '학생', name: '학생1' }, related: [],
  place: '복도', placeOther: '', summary: `${id} 요약`, ...over,
});
const ev = (r, extra = {}) => ({ kind: 'record', ts: r.ts, record: r, ...extra });
const pills = (html) => [...html.matchAll(/<div class="tDay"><span class="tDayPill pill">([^<]*)<\/span><\/div>/g)].map((m) => m[1]);

describe('day grouping at UTC+9', () => {
  it.each([
    ['08:30 and 10:00 local on one day share a pill', ['2026-03-01T23:30:00.000Z', '2026-03-02T01:00:00.000Z'], ['2026. 03. 02. (월)']],
    ['23:30 and 00:30 local on consecutive days get two', ['2026-03-02T14:30:00.000Z', '2026-03-02T15:30:00.000Z'], ['2026. 03. 02. (월)', '2026. 03. 03. (화)']],
    ['an unparsable time counts by its first ten characters', ['2026-03-05 아침', '2026-03-05 저녁', 'later'], ['2026-03-05', 'later']],
  ])('%s', (_name, times, expected) => {
    const html = tl.caseTimeline(times.map((t, i) => ev(rec(`R${i}`, t))), tl.timelineContext({}));
    expect(pills(html)).toEqual(expected);
    expect(html.match(/class="tItem"/g)).toHaveLength(times.length);
  });

  it('an event without a time joins the current day without a divider', () => {
    const html = tl.caseTimeline([ev(rec('A', '2026-03-01T01:00:00.000Z')), ev(rec('B', ''))], tl.timelineContext({}));
    expect(pills(html)).toEqual(['2026. 03. 01. (일)']);
    expect(html.startsWith('<div class="timelineWrap"><div class="timeline timelineEm">')).toBe(true);
  });
});

describe('timeline cards', () => {
  const c = { actors: [{ type: '학생', name: '학생1' }], query: '복도, 언쟁! 고성 x', timeFrom: '', timeTo: '2026-03-31T00:00:00.000Z' };
  it('chips: party match, in period, at most two keywords', () => {
    const r = rec('R', '2026-03-01T00:00:00.000Z', { summary: '복도 언쟁 고성' });
    expect(tl.recordChips(r, tl.timelineContext(c))).toEqual(['주체일치', '기간내', '키워드:복도', '키워드:언쟁']);
    const other = rec('S', '2026-04-01T00:00:00.000Z', { actor: { type: '학부모', name: '학생1' }, summary: '고성' });
    expect(tl.recordChips(other, tl.timelineContext(c))).toEqual(['키워드:고성']);
  });

  it('score tag only for numeric scores; texts escaped', () => {
    const r = rec('R"1', '2026-03-01T00:00:00.000Z', { summary: '<img src=x>', actor: { type: '학생', name: '<b>학생</b>' } });
    const withScore = tl.timelineItem(ev(r, { score: 3.456 }), tl.timelineContext(c));
    expect(withScore).toContain('<span class="tag butter">AI점수 3.46</span>');
    expect(withScore).not.toContain('<img');
    expect(withScore).not.toContain('<b>학생');
    expect(withScore).toContain('data-id="R&quot;1"');
    for (const score of ['3', null, undefined, Number.NaN]) {
      expect(tl.timelineItem(ev(r, { score }), tl.timelineContext(c))).not.toContain('AI점수');
    }
  });
});

describe('score breakdown', () => {
  const c = {
    actors: [{ type: '학생', name: '학생1' }, { type: '학부모', name: '1번 모' }, { type: '학생', name: ' ' }],
    query: '밥 먹음 후', recordIds: ['R'],
  };
  const r = rec('R', '2026-03-01T00:00:00.000Z', { summary: '점심에 밥을 먹음', related: [{ type: '학부모', name: '1번 모' }, { type: '학생', name: '학생2' }] });

  it.each([
    ['밥 먹음 후', ['밥', '먹음', '후']],
    ['a b 밥', ['밥']],
    ['AB-12 ab', ['ab', '12', 'ab']],
    ['?!… ', []],
    ['ㄱ ㅏ abc가', ['ㄱ', 'ㅏ', 'abc가']],
  ])('breakdownTokens(%j)', (text, tokens) => {
    expect(bd.breakdownTokens(text)).toEqual(tokens);
  });

  it('normalizeBreakdownText lower-cases, drops zero-width marks and folds white space', () => {
    expect(bd.normalizeBreakdownText('  A\u200bB \t\n C\u0085D\ufeff ')).toBe('ab c d');
  });

  it('page computation: 2 of 3 hits, actor and one related match', () => {
    const b = bd.scoreBreakdown(c, r);
    expect(b).toMatchObject({ hasComponents: false, hits: 2, words: ['밥', '먹음'], actorMatch: true, relatedHits: 1, verdict: true });
    expect(b.textSim).toBeCloseTo(2 / 3);
    expect(b.keywordScore.toFixed(2)).toBe('1.33');
    expect(b.computedTotal.toFixed(2)).toBe('4.83');
    // The page compares type and name; the engine would match by name alone.
    const otherType = { ...r, actor: { type: '학부모', name: '학생1' } };
    expect(bd.scoreBreakdown(c, otherType).actorMatch).toBe(false);
  });

  it('stored components win member by member; a wrong type falls back alone', () => {
    const stored = { ...c, componentsByRecordId: { R: { qHit: 1, textSim: 'x', actorMatch: 'yes', wText: 4, keywordScore: null } }, scoreByRecordId: { R: 'n/a' } };
    const b = bd.scoreBreakdown(stored, r);
    expect(b.hasComponents).toBe(true);
    expect([b.hits, b.wText, b.actorMatch]).toEqual([1, 4, true]);
    expect(b.textSim).toBeCloseTo(1 / 3);
    expect(b.keywordScore).toBeCloseTo(4 / 3);
    expect(b.shownTotal).toBe(b.computedTotal);
  });

  const rows = (html) => Object.fromEntries([...html.matchAll(/<div class="detailRow"><div class="k">([^<]*)<\/div><div class="v">(.*?)<\/div><\/div>/g)].map((m) => [m[1], m[2]]));

  it.each([
    ['stored 3.5 next to components summing to 3.5', { R: 3.5 }, { R: { qHit: 0, textSim: 0, keywordScore: 0, actorMatch: true, actorScore: 2.5, relatedHits: 1, relatedScore: 1 } }, '3.50'],
    ['stored 0 next to a computed 2.50', { R: 0 }, { R: { qHit: 0, textSim: 0, keywordScore: 0, actorMatch: true, actorScore: 2.5, relatedHits: 0, relatedScore: 0 } }, '0.00 <span class="muted">(참고: 계산 2.50)</span>'],
  ])('총점: %s', (_name, scoreByRecordId, componentsByRecordId, total) => {
    const html = detail.breakdownSection({ ...c, scoreByRecordId, componentsByRecordId }, r);
    expect(rows(html)['총점']).toBe(total);
    expect(html).not.toContain('구버전 케이스라');
  });

  it('rows of a case without components and with an empty query', () => {
    const html = detail.breakdownSection({ actors: c.actors, query: '', timeFrom: '2026-04-01T00:00:00.000Z' }, r);
    const v = rows(html);
    expect(html).toContain('(구버전 케이스라 구성요소 스냅샷이 없어서');
    expect(v['스냅샷 포함']).toBe('아니오');
    expect(v['기간 필터']).toBe('불일치(기간 밖)');
    expect(v['키워드 유사도']).toBe('+0.00 (0/0 · sim=0.00)');
    expect(v['주 Actor 일치']).toBe('+2.50 (일치)');
    expect(v['관련자 일치']).toBe('+1.00 (1명 · 학부모 1번 모)');
    expect(v['엔진 판정']).toBe('제외 후보');
    expect(v['요약 토큰']).toBeUndefined();
    expect(html).toContain('(요약이 비어있어도, Actor/관련자 매칭이 없으면 점수가 낮아 제외될 수 있어요)');
    expect(html).toContain('<b>총점 ≥ 0.80</b>');
    expect(html).toContain('<span class="chip">학생 학생1</span><span class="chip">학부모 1번 모</span>');
  });
});

const invokeBin = process.env.HEARTHLOG_INVOKE;
describe.skipIf(!invokeBin)('breakdown against the real engine', () => {
  it('the page computation gives the engine\'s own numbers', () => {
    const home = mkdtempSync(join(tmpdir(), 'hearthlog-rank-'));
    try {
      const records = [
        rec('R1', '2026-03-01T00:00:00.000Z', { summary: '점심에 밥을 먹음', related: [{ type: '학부모', name: '1번 모' }] }),
        rec('R2', '2026-03-02T00:00:00.000Z', { actor: { type: '외부인', name: '김OO' }, summary: '밥 먹음 후 복도' }),
        rec('R3', '2026-03-03T00:00:00.000Z', { actor: { type: '외부인', name: '이OO' }, summary: '밥', related: [{ type: '학부모', name: '1번 모' }] }),
      ];
      // A stored fractional limit goes to the engine as a whole number.
      const c = { id: 'C', title: 't', actors: [{ type: '학생', name: '학생1' }, { type: '학부모', name: '1번 모' }], query: '밥 먹음 후', maxResults: 7.5, timeFrom: '', timeTo: '' };
      const run = spawnSync(invokeBin, ['engine_rank', '-'], {
        input: JSON.stringify({ records, caseItem: { ...c, maxResults: 7 }, opts: { maxResults: 7 } }),
        env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'd'), XDG_CONFIG_HOME: join(home, 'c') },
        encoding: 'utf8',
      });
      expect(run.status, run.stdout + run.stderr).toBe(0);
      const ranked = JSON.parse(run.stdout);
      expect(ranked.map((x) => x.id).sort()).toEqual(['R1', 'R2', 'R3']);
      for (const res of ranked) {
        const r = records.find((x) => x.id === res.id);
        const page = bd.scoreBreakdown(c, r);
        const stored = bd.scoreBreakdown({ ...c, componentsByRecordId: { [r.id]: res.components }, scoreByRecordId: { [r.id]: res.score } }, r);
        for (const key of ['hits', 'textSim', 'keywordScore', 'actorScore', 'relatedHits', 'relatedScore', 'computedTotal', 'minScore', 'minTextSim']) {
          expect(stored[key], `${r.id} ${key}`).toBeCloseTo(page[key], 5);
        }
        expect(stored.actorMatch).toBe(page.actorMatch);
        expect(res.components.qTotal).toBe(page.tokens.length);
        expect(stored.shownTotal).toBeCloseTo(page.computedTotal, 5);
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});

describe('add-records list', () => {
  const records = [
    rec('IN', '2026-03-09T00:00:00.000Z'),
    rec('A', '2026-03-01T00:00:00.000Z', { place: '기타', placeOther: '뒷마당', summary: '다툼' }),
    rec('B', '2026-03-02T00:00:00.000Z', { actor: { type: '학부모', name: '1번 모' }, summary: '전화 항의' }),
    rec('C', '2026-03-03T00:00:00.000Z', { summary: 'Lunch 소란' }),
    rec('D', '2026-03-04T00:00:00.000Z', { summary: '점수 근소' }),
  ];
  const state = { records, cases: { K: { id: 'K', title: '사건', recordIds: ['IN'] } } };
  const ui = (over = {}) => ({
    updateCaseId: 'K', updFilterActor: '', updFilterPlace: '', updFilterKeyword: '', updatePickIds: [],
    updateCandidates: [{ id: 'A', score: 2, rank: 2, reasons: ['자동(랭킹)', '키워드 1/1'] }, { id: 'D', score: 2.005, rank: 1, reasons: [] }],
    ...over,
  });
  const ids = (u) => upd.updateEntries(state, u).shown.map((e) => e.record.id);

  it.each([
    ['score, then later time within 0.01', {}, ['D', 'A', 'C', 'B']],
    ['without candidates by time', { updateCandidates: null }, ['D', 'C', 'B', 'A']],
    ['actor filter on the party title', { updFilterActor: '학부모' }, ['B']],
    ['place filter matches the stored value exactly', { updFilterPlace: '기타' }, ['A']],
    ['place filter does not match the label', { updFilterPlace: '기타:뒷마당' }, []],
    ['keyword over summary, title, place label and time', { updFilterKeyword: 'LUNCH' }, ['C']],
    ['keyword on the place label', { updFilterKeyword: '뒷마당' }, ['A']],
    ['keyword on the time', { updFilterKeyword: '2026-03-02' }, ['B']],
    ['a stale case lists every record', { updateCaseId: 'GONE', updateCandidates: [] }, ['IN', 'D', 'C', 'B', 'A']],
  ])('%s', (_name, over, expected) => {
    expect(ids(ui(over))).toEqual(expected);
  });

  it('markup: tags, ticks from updatePickIds, counts, loading note, empty box', () => {
    const html = upd.caseUpdateDialog(state, ui({ updatePickIds: ['B'], updateCandidatesLoading: true, updFilterPlaceDraft: '복도' }));
    expect(html).toContain('<span class="tag butter">#2 점수 2.00</span><span class="tag aiReason">자동(랭킹)</span><span class="tag aiReason">키워드 1/1</span>');
    expect(html).toContain('value="B" data-action="toggle-update-pick" data-field="pick" checked');
    expect(html).not.toMatch(/value="A"[^>]*checked/);
    expect(html).toContain('총 <b>4</b>개');
    expect(html).toContain('(AI 점수 계산 중...)');
    expect(html).toContain('<option value="복도" selected>복도</option>');
    expect(html).toContain('<datalist id="dlUpdateActor"><option value="학부모 1번 모"></option><option value="학생 학생1"></option></datalist>');
    const filtered = upd.caseUpdateDialog(state, ui({ updFilterKeyword: 'zzz' }));
    expect(filtered).toContain('필터 <b>0</b>/4');
    expect(filtered).toContain('추가할 수 있는 증거가 없어요.');
    // A candidate that is a member already (limit reached by members) shows no rank tag.
    expect(upd.caseUpdateDialog(state, ui({ updateCandidates: [] }))).not.toContain('tag butter');
  });
});

describe('add-records list drawn in parts', () => {
  it('draws the first part with an end marker, then the rest in place of it', () => {
    const records = Array.from({ length: 450 }, (_, i) => rec(`N${String(i).padStart(3, '0')}`, `2026-01-01T00:00:${String(i % 60).padStart(2, '0')}.${String(i).padStart(3, '0')}Z`));
    const state = { records, cases: { K: { id: 'K', title: 'k', recordIds: [] } } };
    const ui = { updateCaseId: 'K', updatePickIds: ['N000'], updateCandidates: [] };
    upd.resetUpdateListLimit();
    let html = upd.caseUpdateDialog(state, ui);
    const count = () => (html.match(/class="item pickItem"/g) || []).length;
    expect([count(), html.includes('id="caseUpdMore"')]).toEqual([200, true]);
    expect(html).toContain('총 <b>450</b>개');
    // The end marker as a document would hold it.
    let marker = { insertAdjacentHTML: (_where, more) => { html += more; }, remove: () => { marker = null; } };
    const doc = { getElementById: (id) => (id === 'caseUpdMore' ? marker : null) };
    expect(upd.drawMoreUpdateEntries(state, ui, doc)).toBe(true);
    expect([count(), marker !== null]).toEqual([400, true]);
    upd.drawMoreUpdateEntries(state, ui, doc);
    expect([count(), marker]).toEqual([450, null]);
    expect(upd.drawMoreUpdateEntries(state, ui, doc)).toBe(false);
    const ids = [...html.matchAll(/name="caseUpdPick" value="([^"]+)"/g)].map((m) => m[1]);
    expect(new Set(ids).size).toBe(450);
    expect(html).toMatch(/value="N000"[^>]*checked/);
    upd.resetCaseUpdate(ui);
    expect(upd.caseUpdateDialog(state, { ...ui, updateCaseId: 'K' }).match(/class="item pickItem"/g)).toHaveLength(200);
  });

  it('closed, the dialog is empty: no list, no ranking of the records', () => {
    const records = Array.from({ length: 50 }, (_, i) => rec(`N${i}`, '2026-01-01T00:00:00.000Z'));
    for (const updateCaseId of [null, undefined]) {
      expect(upd.caseUpdateDialog({ records, cases: {} }, { updateCaseId, updateCandidates: null }))
        .toBe('<dialog class="modal caseUpdateModal" id="caseUpdateModal"></dialog>');
    }
  });
});

describe('case list and opened case', () => {
  const records = [rec('R1', '2026-03-01T00:00:00.000Z')];
  it.each([
    ['a period but no query', { timeTo: '2026-03-31T00:00:00.000Z', query: ' ' }, ['기간'], false],
    ['no period, a long query', { query: 'ㄱ'.repeat(60) }, ['기간없음'], true],
  ])('list item with %s', (_name, over, tagTexts, hasQuery) => {
    const html = ws.caseListItem({ id: 'C', title: '<i>t</i>', ...over }, 'C');
    expect(html).toContain('<article class="item selected">');
    expect(html).toContain(`<span class="tag ai">AI</span><span class="tag">${tagTexts[0]}</span>`);
    expect(html.includes('요약: ')).toBe(hasQuery);
    if (hasQuery) expect(html).toContain(`요약: ${'ㄱ'.repeat(51)}…`);
    expect(html).toContain('&lt;i&gt;t&lt;/i&gt;');
  });

  it('opened case with only an end shows — for the start; damaged cases open', () => {
    const html = ws.openedCase({ id: 'C', title: 't', timeTo: '2026-03-31T00:00:00.000Z', recordIds: ['R1', 'GONE'] }, records);
    expect(html).toContain('기간: — ~ 2026.03.31  09:00');
    expect(html.match(/class="tItem"/g)).toHaveLength(1);
    for (const damaged of [{ id: 'X', title: 'x' }, { id: 'X', title: 'x', recordIds: 'R1', scoreByRecordId: 5, componentsByRecordId: [1], actors: [{ name: 'n' }] }]) {
      expect(ws.openedCase(damaged, records)).toContain('표시할 항목이 없어요.');
    }
  });

  it('case body: empty box and count, list newest first, the open case', () => {
    expect(ws.caseBody({ cases: {}, selectedCaseId: 'C' })).toContain('아직 사건이 없어요. 위의 사건기록하기에서 먼저 시작해보세요.');
    expect(ws.caseBody({ cases: {} })).toContain('총 0개');
    const state = { records, selectedCaseId: null, cases: { A: { id: 'A', title: 'old', createdAt: '1' }, B: { id: 'B', title: 'new', createdAt: '2' } } };
    const list = ws.caseBody(state);
    expect(list.indexOf('new')).toBeLessThan(list.indexOf('old'));
    expect(list).toContain('사건 목록에서 열기를 누르면 이 자리에서 타임라인이 열립니다.');
    const open = ws.caseBody({ ...state, selectedCaseId: 'A' });
    expect(open).toContain('caseWorkspacePane');
    expect(open).toContain('열어둔 사건의 타임라인을 보고 있어요.');
  });

  it('the three sub-tabs and the print sub-tab\'s place', () => {
    const state = { records: [], cases: {} };
    const create = ws.casesTab(state, { caseTab: 'create' }, newCaseDraft());
    expect(create).toContain('<section class="caseShell caseShellSolo">');
    expect(create).toContain('사건기록은 이 화면 안에서 바로 이어집니다.');
    expect(create).toContain('data-case-tab="create"');
    const print = ws.casesTab(state, { caseTab: 'print' });
    expect(print).toContain('<div class="caseCommandScroll caseCommandPanelScroll" id="casePrintPicker"></div>');
    slots.registerSlot('casePrintPicker', () => '<p>picker</p>');
    expect(ws.casesTab(state, { caseTab: 'print' })).toContain('<p>picker</p>');
    const list = ws.casesTab(state, { caseTab: 'list' });
    expect(list).toContain('caseShellList');
    expect(list).toContain('<section class="grid oneCol caseBodyGrid"><main class="card">');
    expect(list).toContain('사건 목록과 타임라인은 조회 탭에서만 보여줍니다.');
  });
});

describe('timeline detail', () => {
  const records = [rec('R1', '2026-03-01T00:00:00.000Z')];
  const state = (c) => ({ records, selectedCaseId: c ? 'C' : null, cases: c ? { C: c } : {} });
  const c = {
    id: 'C', title: 't', actors: [{ type: '학생', name: '학생1' }], query: '요약', recordIds: ['R1'],
    advisors: [{ id: 'ADV_1', ts: '1970-01-01T00:00:00Z', title: '증빙 정리', body: '시간순으로', level: 'info', state: 'active', ruleId: 'proto:pack' }],
    steps: [{ id: 'S1', ts: '2026-03-01T00:00:00.000Z', name: '상담', note: '학부모 상담 진행' }],
  };
  it.each([
    ['no open case', null, { kind: 'record', id: 'R1' }, '사건을 먼저 열어주세요.', '표시할 데이터가 없어요.'],
    ['an unknown id', c, { kind: 'record', id: 'NOPE' }, '타임라인 상세', '데이터를 찾을 수 없어요.'],
    ['a record', c, { kind: 'record', id: 'R1' }, 'R1 요약', '점수 산출 근거'],
    ['a guide', c, { kind: 'advisor', id: 'ADV_1' }, '증빙 정리', 'Actor 1명'],
    ['a step', c, { kind: 'step', id: 'S1' }, '학부모 상담 진행', '내 조치 로그는 이 사건에서 직접 저장된'],
  ])('%s', (_name, caseItem, item, sub, body) => {
    const view = detail.timelineDetailView(state(caseItem), item);
    expect(view.sub).toBe(sub);
    expect(view.body).toContain(body);
  });
});

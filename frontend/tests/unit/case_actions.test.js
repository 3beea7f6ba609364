// The case actions against a scripted engine: creating once at a time, failures
// that leave nothing stored, undo of delete and remove, the add-records dialog.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from './support.js';
import { newCaseDraft, newStepDraft } from '../../src/core/drafts.js';

// Form times are local wall times; the tests run at UTC+9.
process.env.TZ = 'Asia/Seoul';

// vi.waitFor gives up after 1 s by default; a busy machine may need longer.
const LOADED = { timeout: 15000 };

const rec = (id, ts, actor = { type: '학생', name: '학생1' }) => ({
  id, ts, storeType: '문서', storeOther: '', lv: 'LV2', actor, related: [], place: '복도', placeOther: '', summary: `${id} 복도`,
});

async function loadPage({ engine, loaded = true } = {}) {
  vi.resetModules();
  await import('./host_setup.js');
  const storage = new MemoryStorage();
  globalThis.localStorage = storage;
  const calls = [];
  const host = { engine: engine || ((cmd, args) => (cmd === 'engine_rank'
    ? args.records.map((r, i) => ({ id: r.id, score: 3 - i, rank: i + 1, reasons: ['자동(랭킹)'], components: {} }))
    : [])) };
  globalThis.window = {
    __HEARTHLOG_HOST__: true,
    __HEARTHLOG_IPC__: { invoke: async (cmd, args) => { calls.push({ cmd, args }); return host.engine(cmd, args); } },
  };
  const stateModule = await import('../../src/core/persistence.js');
  if (loaded) stateModule.markStateLoaded();
  const builder = await import('../../src/cases/builder.js');
  const caseactions = await import('../../src/cases/caseactions.js');
  const addrecords = await import('../../src/cases/addrecords.js');
  const { makeOfferUndo, makeRollBack, makeUpdate } = await import('../../src/shell/update.js');
  const { saveFailureNotice } = await import('../../src/core/storenotices.js');
  let state = {
    v: 10, tab: 'records', selectedCaseId: null,
    records: [rec('R1', '2026-03-01T00:00:00.000Z'), rec('R2', '2026-03-02T00:00:00.000Z', { type: '학부모', name: '1번 모' }), rec('R3', '2026-03-03T00:00:00.000Z')],
    cases: {},
  };
  const toasts = [];
  const logs = [];
  const undo = [];
  const ui = { caseTab: 'create', updatePickIds: [] };
  const drafts = { case: newCaseDraft(), step: newStepDraft() };
  const ctx = {
    ui,
    drafts,
    getState: () => state,
    replaceState: (next) => { state = next; },
    render: vi.fn(),
    requireOpenCase: () => {
      const c = state.cases[state.selectedCaseId];
      if (!c) toasts.push('사건을 먼저 선택하세요');
      return c || null;
    },
    flashStep: vi.fn(),
    notify: (t, kind, options) => {
      toasts.push(t);
      if (kind === 'undo') undo.push(options.undo);
    },
    confirmDialog: async () => true,
    logLine: (...a) => logs.push(a.join(' ')),
    openDialog: vi.fn(),
    closeDialog: vi.fn(),
    saveState: stateModule.saveState,
  };
  ctx.update = makeUpdate(ctx);
  ctx.offerUndo = makeOfferUndo(ctx.update, ctx.notify);
  // As the shell does: a failed save takes the page back to the stored state.
  stateModule.setSaveFailureHandler(makeRollBack(ctx.update, {
    ...ctx, storedState: stateModule.storedStateSnapshot, failureNotice: saveFailureNotice,
  }));
  const actions = {
    ...builder.builderActions(ctx),
    ...caseactions.caseActions(ctx),
    ...addrecords.addRecordsActions(ctx).actions,
  };
  const stored = () => JSON.parse(storage.getItem('hearthlog_state_v1') || 'null');
  return { builder, addrecords, actions, ctx, drafts, get state() { return state; }, storage, toasts, logs, undo, calls, host, stored, ui };
}

afterEach(() => { delete globalThis.window; });

const el = (data = {}) => ({ dataset: data });

describe('case-create form', () => {
  it('adds parties once, refuses empty names, removes by position', async () => {
    const p = await loadPage();
    const d = p.drafts.case;
    d.addTypeText = '직접입력';
    d.addNameOther = '  ';
    await p.actions['add-case-actor']();
    expect(p.toasts.pop()).toBe('Actor 정보를 입력하세요');
    d.addNameOther = ' 김OO ';
    await p.actions['add-case-actor']();
    d.addNameOther = '김OO';
    await p.actions['add-case-actor']();
    expect(d.actors).toEqual([{ type: '외부인', name: '김OO' }]);
    expect(p.toasts).toEqual(['Actor 추가', 'Actor 추가']);
    expect([d.addNameOther, d.addTypeText]).toEqual(['', '직접입력']);
    for (const idx of [undefined, '5', '-1', 'x']) await p.actions['remove-case-actor'](el(idx === undefined ? {} : { idx }));
    expect(d.actors).toHaveLength(1);
    await p.actions['remove-case-actor'](el({ idx: '0' }));
    expect(d.actors).toEqual([]);
    expect(p.builder.buildCaseForm(d)).toContain('disabled aria-disabled="true" title="관련자를 1명 이상 추가해야 시작할 수 있어요"');
  });

  it('a second press while the ranking runs creates nothing more; the created case resets the form', async () => {
    let release;
    const p = await loadPage();
    const answer = p.host.engine;
    p.host.engine = (cmd, args) => (cmd === 'engine_rank' ? new Promise((r) => { release = () => r(answer(cmd, args)); }) : answer(cmd, args));
    const d = p.drafts.case;
    Object.assign(d, { actors: [{ type: '학생', name: '학생1' }], query: '복도', timeTo: '2026-03-31T09:00' });
    const first = p.actions['create-case']();
    await Promise.resolve();
    expect(p.builder.isCreatePending()).toBe(true);
    expect(p.builder.buildCaseForm(d)).toContain('id="btnCreateCase" class="btn primary" data-action="create-case" disabled aria-busy="true"');
    await p.actions['create-case']();
    await p.actions['create-case']();
    release();
    await first;
    expect(Object.keys(p.state.cases)).toHaveLength(1);
    expect(p.calls.filter((c) => c.cmd === 'engine_rank')).toHaveLength(1);
    const c = Object.values(p.state.cases)[0];
    expect(c).toMatchObject({ title: '학생 학생1 복도 관련 사건', timeFrom: '', timeTo: '2026-03-31T00:00:00.000Z', recordIds: ['R1', 'R2', 'R3'] });
    expect(p.state.selectedCaseId).toBe(c.id);
    expect(p.ui.caseTab).toBe('list');
    expect(p.stored().cases[c.id].recordIds).toEqual(['R1', 'R2', 'R3']);
    expect(d).toEqual(newCaseDraft());
    expect(p.toasts).toEqual(['생성 완료 ✅']);
    expect(p.builder.isCreatePending()).toBe(false);
  });

  it.each([
    ['a rejected ranking', (p) => { p.host.engine = () => { throw new Error('invalid args `caseItem` for command `engine_rank`: missing field `id`'); }; }],
    ['a rejected advice', (p) => { const a = p.host.engine; p.host.engine = (cmd, args) => { if (cmd === 'engine_advise') throw new Error('x'); return a(cmd, args); }; }],
    ['a failing save', (p) => { p.storage.failWrites = true; }],
  ])('%s stores nothing and keeps the form', async (_name, breakIt) => {
    const p = await loadPage();
    breakIt(p);
    const d = p.drafts.case;
    Object.assign(d, { actors: [{ type: '학생', name: '학생1' }], title: ' 제목 ' });
    await expect(p.actions['create-case']()).rejects.toThrow();
    expect(p.state.cases).toEqual({});
    expect(p.state.selectedCaseId).toBeNull();
    expect(p.storage.getItem('hearthlog_state_v1')).toBeNull();
    expect(d.title).toBe(' 제목 ');
    expect(p.builder.isCreatePending()).toBe(false);
  });

  it('before the stored state is loaded nothing is ranked or made', async () => {
    const p = await loadPage({ loaded: false });
    p.drafts.case.actors = [{ type: '학생', name: '학생1' }];
    await expect(p.actions['create-case']()).rejects.toThrow('stored state is not loaded yet');
    expect([p.calls, p.state.cases, p.toasts]).toEqual([[], {}, []]);
    expect(p.drafts.case.actors).toHaveLength(1);
  });

  it('a period whose end is before its start: our notice, no call, no case, the form kept', async () => {
    const p = await loadPage();
    const d = p.drafts.case;
    Object.assign(d, { actors: [{ type: '학생', name: '학생1' }], timeFrom: '2026-03-10T09:00', timeTo: '2026-03-09T09:00' });
    await p.actions['create-case']();
    expect(p.toasts).toEqual(['기간 종료가 기간 시작보다 앞서요. 기간을 다시 확인해 주세요.']);
    expect([p.calls, p.state.cases]).toEqual([[], {}]);
    expect(d.timeTo).toBe('2026-03-09T09:00');
    // The same minute for both bounds is a period.
    d.timeTo = '2026-03-10T09:00';
    await p.actions['create-case']();
    expect(p.toasts.pop()).toBe('생성 완료 ✅');
  });

  it('a new case is held as storing and loading give it back, so its report hash stays after a reload', async () => {
    const advice = [{ id: 'ADV_1', ts: '2026-03-09T00:00:00.000Z', title: ' 증거 보존 ', body: '원본 보관', level: 'notice', tags: ['보존', ' '], ruleId: 'proto:pack' }];
    const p = await loadPage();
    const rank = p.host.engine;
    p.host.engine = (cmd, args) => (cmd === 'engine_advise' ? advice : rank(cmd, args));
    Object.assign(p.drafts.case, { actors: [{ type: '학생', name: '학생1' }], query: '복도' });
    await p.actions['create-case']();
    const { normalizeState } = await import('../../src/core/shape.js');
    const id = p.state.selectedCaseId;
    const held = JSON.stringify(p.state.cases[id]);
    expect(JSON.stringify(normalizeState(p.stored()).cases[id])).toBe(held);
    expect(Object.keys(p.state.cases[id]).indexOf('advisors')).toBe(Object.keys(p.state.cases[id]).indexOf('steps') + 1);
  });

  it('no party: the notice and no call', async () => {
    const p = await loadPage();
    await p.actions['create-case']();
    expect(p.toasts).toEqual(['Actor를 1명 이상 추가한 뒤 시작할 수 있어요']);
    expect(p.calls).toEqual([]);
  });
});

describe('case draft', () => {
  it.each([
    ['maxResults', '120', { maxResults: 120 }],
    ['maxResults', '2.5', { maxResults: 2.5 }],
    ['maxResults', '9999', { maxResults: 400 }],
    ['maxResults', '-3', { maxResults: 1 }],
    ['maxResults', '', { maxResults: 80 }],
    ['maxResults', '0', { maxResults: 80 }],
    ['maxResults', 'abc', { maxResults: 80 }],
    ['sensFilterText', ' 전체 ', { sensFilterText: ' 전체 ', sensFilter: 'any' }],
    ['sensFilterText', 'LV4', { sensFilterText: 'LV4', sensFilter: 'LV4' }],
    ['sensFilterText', 'LV9', { sensFilterText: 'LV9', sensFilter: 'LV2' }],
    ['statusText', '종결', { statusText: '종결', status: '종결' }],
    ['statusText', '보류', { statusText: '보류', status: '진행중' }],
    ['addTypeText', '기타/외부인', { addType: '외부인', addTypeText: '직접입력' }],
    ['addTypeText', '학부모', { addType: '학부모', addTypeText: '학부모' }],
    ['addNameOther', '김민원', { addNameChoice: '__OTHER__', addNameOther: '김민원' }],
    ['onlyMainActor', 'true', { onlyMainActor: true }],
    ['title', '<b>t</b>', { title: '<b>t</b>' }],
  ])('field %s = %j', async (field, value, expected) => {
    const { applyCaseDraftField } = await import('../../src/cases/builder.js');
    const draft = { maxResults: 80, sensFilter: 'LV2', status: '진행중', addType: '학생', addNameChoice: 'x' };
    applyCaseDraftField(draft, field, value);
    expect(draft).toMatchObject(expected);
  });

  it('syncCaseDraft fills empty labels from the stored values', async () => {
    const { syncCaseDraft } = await import('../../src/cases/builder.js');
    const caseDraft = { addType: '학부모', addTypeText: '', sensFilter: 'any', sensFilterText: '', status: '진행중', statusText: '' };
    syncCaseDraft(caseDraft);
    expect(caseDraft).toMatchObject({ addNameChoice: '__OTHER__', addTypeText: '학부모', sensFilterText: 'any', statusText: '진행중' });
  });
});

describe('cases, records in cases, undo', () => {
  async function withCase() {
    const p = await loadPage();
    const c = { id: 'C1', title: 't', recordIds: ['R3', 'R1', 'R2'], scoreByRecordId: { R1: 1 }, steps: [], advisors: [{ id: 'A', state: 'active', title: 'g', body: 'b', ts: '1970-01-01T00:00:00Z' }] };
    p.state.cases.C1 = c;
    p.state.selectedCaseId = 'C1';
    return { p, c };
  }

  it('removing a record and undoing restores the former order; scores untouched', async () => {
    const { p, c } = await withCase();
    await p.actions['remove-record-from-case'](el({ id: 'R1' }));
    expect(c.recordIds).toEqual(['R3', 'R2']);
    expect(p.stored().cases.C1.recordIds).toEqual(['R3', 'R2']);
    await p.undo.pop()();
    expect(c.recordIds).toEqual(['R3', 'R1', 'R2']);
    expect(p.stored().cases.C1.scoreByRecordId).toEqual({ R1: 1 });
    expect(p.toasts).toEqual(['묶음에서 제외됨', '복구 완료']);
    p.state.selectedCaseId = null;
    await p.actions['remove-record-from-case'](el({ id: 'R1' }));
    expect(p.toasts.pop()).toBe('사건을 먼저 선택하세요');
  });

  it('deleting the open case clears the selection; undo puts the same object back', async () => {
    const { p, c } = await withCase();
    await p.actions['delete-case'](el({ id: 'C1' }));
    expect(p.state.cases).toEqual({});
    expect(p.state.selectedCaseId).toBeNull();
    await p.undo.pop()();
    expect(p.state.cases.C1).toBe(c);
    expect(p.state.selectedCaseId).toBeNull();
    await p.actions['delete-case'](el({ id: 'toString' }));
    expect(p.toasts).toEqual(['사건 삭제됨', '복구 완료']);
  });

  it('select, clear and sub-tabs', async () => {
    const { p } = await withCase();
    p.state.selectedCaseId = null;
    await p.actions['select-case'](el({ id: 'NOPE' }));
    expect(p.state.selectedCaseId).toBeNull();
    await p.actions['select-case'](el({ id: 'C1' }));
    expect([p.state.selectedCaseId, p.state.tab, p.ui.caseTab]).toEqual(['C1', 'cases', 'list']);
    for (const [v, tab] of [['print', 'print'], ['list', 'list'], ['x', 'create'], [undefined, 'create']]) {
      await p.actions['switch-case-tab'](el({ caseTab: v }));
      expect(p.ui.caseTab).toBe(tab);
    }
    p.ui.qTimeline = 'q';
    await p.actions['clear-case']();
    expect([p.state.selectedCaseId, p.ui.qTimeline, p.ui.caseTab]).toEqual([null, '', 'list']);
    expect(p.stored().selectedCaseId).toBeNull();
  });

  it('an undo after a failed save took the page back acts on the state as it is then', async () => {
    const { p, c } = await withCase();
    await p.actions['remove-record-from-case'](el({ id: 'R1' }));
    await p.actions['dismiss-advisor'](el({ id: 'A' }));
    const [undoRemove, undoDismiss] = p.undo.splice(0);
    // A later change whose save fails: the page goes back to the stored state,
    // whose cases are other objects than the ones the actions saw.
    p.storage.failWrites = true;
    Object.assign(p.drafts.step, { name: '상담', note: '학부모 통화' });
    await expect(p.actions['add-step']()).rejects.toThrow('Quota');
    p.storage.failWrites = false;
    expect(p.state.cases.C1).not.toBe(c);
    expect(p.state.cases.C1.steps).toEqual([]);

    await undoRemove();
    expect(p.state.cases.C1.recordIds).toEqual(['R3', 'R1', 'R2']);
    expect(p.stored().cases.C1.recordIds).toEqual(['R3', 'R1', 'R2']);
    expect(p.toasts.at(-1)).toBe('복구 완료');

    // The case is gone by the time the other undo runs: nothing to put back,
    // nothing stored, and no word of a restore.
    await p.actions['delete-case'](el({ id: 'C1' }));
    const stored = JSON.stringify(p.stored());
    await undoDismiss();
    expect(p.state.cases).toEqual({});
    expect(JSON.stringify(p.stored())).toBe(stored);
    expect(p.toasts.at(-1)).toBe('사건 삭제됨');
  });

  it('guides: done, dismissed with undo, to a step', async () => {
    const { p, c } = await withCase();
    await p.actions['toggle-advisor-done'](el({ id: 'A' }));
    expect(c.advisors[0].state).toBe('done');
    await p.actions['dismiss-advisor'](el({ id: 'A' }));
    await p.undo.pop()();
    expect(c.advisors[0].state).toBe('done');
    await p.actions['advisor-to-step'](el({ id: 'A' }));
    expect(c.steps[0]).toMatchObject({ ts: '1970-01-01T00:00:00Z', name: '대응 가이드: g', note: 'b' });
    expect(p.toasts).toEqual(['완료 처리', '대응 가이드 숨김', '복구 완료', '내 조치 로그로 저장됨']);
  });
});

describe('add-records dialog', () => {
  async function open(p) {
    p.state.cases.C1 = { id: 'C1', title: 't', recordIds: ['R1'], maxResults: 80 };
    p.state.selectedCaseId = 'C1';
    await p.actions['open-case-update']();
  }

  it('loads candidates without members; applying ticks hidden by a filter adds both with a fresh ranking', async () => {
    const p = await loadPage();
    await open(p);
    await vi.waitFor(() => expect(p.ui.updateCandidatesLoading).toBe(false), LOADED);
    expect(p.ui.updateCandidates.map((c) => c.id)).toEqual(['R2', 'R3']);
    p.ui.updatePickIds = ['R2', 'R3'];
    p.ui.updFilterKeywordDraft = 'R3';
    await p.actions['apply-update-filters']();
    expect(p.addrecords.updateEntries(p.state, p.ui).shown.map((e) => e.record.id)).toEqual(['R3']);
    await p.actions['apply-case-update']();
    expect(p.state.cases.C1.recordIds).toEqual(['R1', 'R2', 'R3']);
    expect(p.state.cases.C1.scoreByRecordId).toEqual({ R1: 3, R2: 2, R3: 1 });
    expect(p.toasts.pop()).toBe('2개 증거 추가됨');
    expect(p.ui).toMatchObject({ updateCaseId: null, updateCandidates: null, updatePickIds: [], updFilterKeyword: '', updFilterKeywordDraft: '' });
    expect(p.stored().cases.C1.recordIds).toEqual(['R1', 'R2', 'R3']);
  });

  it('nothing ticked, a stale case, a failing ranking', async () => {
    const p = await loadPage();
    await open(p);
    await p.actions['apply-case-update']();
    expect(p.toasts.pop()).toBe('선택된 항목이 없어요');
    expect(p.ui.updateCaseId).toBe('C1');
    p.ui.updatePickIds = ['R2'];
    p.host.engine = () => { throw new Error('invalid args'); };
    await expect(p.actions['apply-case-update']()).rejects.toThrow('invalid args');
    expect(p.state.cases.C1.recordIds).toEqual(['R1']);
    expect(p.ui.updateCaseId).toBe('C1');
    delete p.state.cases.C1;
    await p.actions['apply-case-update']();
    expect(p.toasts.pop()).toBe('사건을 찾을 수 없어요');
  });

  it('opening draws the dialog once in its loading state and ranks once; the ranking draws it again; an unknown case ranks nothing', async () => {
    let release;
    const p = await loadPage();
    const answer = p.host.engine;
    p.host.engine = (cmd, args) => new Promise((r) => { release = () => r(answer(cmd, args)); });
    const drawn = [];
    p.ctx.render.mockImplementation(() => drawn.push([p.ui.updateCandidatesLoading, p.ui.updateCandidatesForCaseId, p.ui.updateCandidates]));
    await open(p);
    expect(drawn).toEqual([[true, 'C1', null]]);
    expect(p.ctx.openDialog.mock.calls).toEqual([['caseUpdateModal']]);
    expect(p.calls.filter((c) => c.cmd === 'engine_rank')).toHaveLength(1);
    release();
    await vi.waitFor(() => expect(p.ui.updateCandidatesLoading).toBe(false), LOADED);
    expect(drawn.map((d) => d[0])).toEqual([true, false]);
    expect(drawn[1][2].map((c) => c.id)).toEqual(['R2', 'R3']);

    const fresh = await loadPage();
    const { openCaseUpdate } = fresh.addrecords.addRecordsActions(fresh.ctx);
    await expect(openCaseUpdate('nope')).resolves.toBeUndefined();
    expect(fresh.ctx.render).toHaveBeenCalledTimes(1);
    expect(fresh.ui).toMatchObject({ updateCaseId: 'nope', updatePickIds: [] });
    expect(fresh.ui.updateCandidatesLoading).toBeUndefined();
    expect(fresh.calls).toEqual([]);
  });

  it('a ranking that ends after the dialog closed writes nothing into it; a failed one gives an empty list', async () => {
    let release;
    const p = await loadPage();
    const answer = p.host.engine;
    p.host.engine = (cmd, args) => new Promise((r) => { release = () => r(answer(cmd, args)); });
    await open(p);
    expect(p.ui.updateCandidatesLoading).toBe(true);
    await p.actions['close-case-update']();
    release();
    await new Promise((r) => setTimeout(r, 0));
    expect(p.ui).toMatchObject({ updateCaseId: null, updateCandidates: null, updateCandidatesLoading: false });

    p.host.engine = () => { throw new Error('boom'); };
    await p.actions['open-case-update']();
    await vi.waitFor(() => expect(p.ui.updateCandidatesLoading).toBe(false), LOADED);
    expect(p.ui.updateCandidates).toEqual([]);
    expect(p.logs.some((l) => l.startsWith('update candidates failed'))).toBe(true);
  });
});

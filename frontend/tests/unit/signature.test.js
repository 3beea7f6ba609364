import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from './support.js';

// Fresh page modules; `invoke` (when given) stands in for the host bridge.
async function loadPage(invoke, { loaded = true } = {}) {
  vi.resetModules();
  await import('./host_setup.js');
  const storage = new MemoryStorage();
  globalThis.localStorage = storage;
  if (invoke) globalThis.window = { __HEARTHLOG_HOST__: true, __HEARTHLOG_IPC__: { invoke } };
  else delete globalThis.window;
  const { newRecordDraft } = await import('../../src/core/drafts.js');
  const signature = await import('../../src/records/signature.js');
  const { makeRollBack, makeUpdate } = await import('../../src/shell/update.js');
  const { saveFailureNotice } = await import('../../src/core/storenotices.js');
  const records = await import('../../src/records/records.js');
  const stateModule = await import('../../src/core/persistence.js');
  // Saves wait for the first load of the stored state.
  if (loaded) stateModule.markStateLoaded();
  let state = { v: 10, tab: 'records', selectedCaseId: null, records: [], cases: {} };
  const toasts = [];
  const sticky = [];
  const logs = [];
  const drafts = { composer: newRecordDraft(), amend: newRecordDraft() };
  const ctx = {
    ui: { signatureModalMode: null, recordModalTab: 'current' },
    drafts,
    getState: () => state,
    replaceState: (next) => { state = next; },
    saveState: stateModule.saveState,
    render: vi.fn(),
    notify: (t, kind) => (kind === 'sticky' ? sticky : toasts).push(t),
    logLine: (...a) => logs.push(a.join(' ')),
    openDialog: vi.fn(),
    closeDialog: vi.fn(),
    setElementText: vi.fn(),
  };
  ctx.update = makeUpdate(ctx);
  // As the shell does: a failed save takes the page back to the stored state.
  stateModule.setSaveFailureHandler(makeRollBack(ctx.update, {
    ...ctx, storedState: stateModule.storedStateSnapshot, failureNotice: saveFailureNotice,
  }));
  const sig = signature.signatureActions(ctx);
  ctx.openSignatureStep = sig.openSignatureStep;
  const recActions = records.recordActions(ctx);
  return { drafts, signature, sig, ctx, get state() { return state; }, storage, toasts, sticky, logs, recActions, stateModule };
}

// The cases view's subscriber to sealed records, with `addRecords` for the
// ranking; after loadPage, so it joins the modules of that page `p`.
async function joinOpenCaseWith(p, addRecords) {
  const { onHook } = await import('../../src/shell/hooks.js');
  const { joinOpenCase } = await import('../../src/cases/addrecords.js');
  onHook('record-sealed', joinOpenCase(p.ctx.update, addRecords));
}

function fillDraft(d) {
  Object.assign(d, { summary: '복도에서 언쟁 <b>', actorNameOther: '학생1', ts: '2026-03-18T09:30' });
}

afterEach(() => { delete globalThis.window; vi.useRealTimers(); });

describe('seal-and-save in a plain browser', () => {
  it('seals unsigned, stores first, readies the draft for the next record', async () => {
    const p = await loadPage();
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    expect(p.ctx.ui.signatureModalMode).toBe('create');
    expect(p.drafts.composer.signerLabel).toBe('전자서명');
    expect(p.drafts.composer.sealReason).toBe('초기 기록 봉인');
    await p.sig.actions['confirm-signature-submit']();
    expect(p.state.records).toHaveLength(1);
    const rec = p.state.records[0];
    expect(rec.summary).toBe('복도에서 언쟁 <b>');
    expect(rec.integrity.revisions[0]).toMatchObject({ signerLabel: '전자서명', reason: '초기 기록 봉인', signatureAlgorithm: 'legacy-chain-v8' });
    const stored = JSON.parse(p.storage.getItem('hearthlog_state_v1'));
    expect(stored.records[0].id).toBe(rec.id);
    expect(p.ctx.ui).toMatchObject({ signatureModalMode: null, recordComposerOpen: false, lastSavedRecordId: rec.id });
    expect(p.drafts.composer).toMatchObject({ summary: '', actorNameOther: '', signerLabel: '기기 봉인서명' });
    expect(p.toasts.at(-1)).toBe('봉인 완료 ✅ 봉인 저장됨');
    expect(p.ctx.setElementText).toHaveBeenCalledWith('signSuccessSub', '증거가 저장되었습니다.');
  });

  it('the success dialog closes by itself 1900 ms after the first frame that shows it', async () => {
    const p = await loadPage();
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    vi.useFakeTimers();
    // A busy page draws the frame late.
    const frames = [];
    globalThis.requestAnimationFrame = (fn) => frames.push(fn);
    try {
      await p.sig.actions['confirm-signature-submit']();
      expect(p.ctx.openDialog).toHaveBeenCalledWith('signSuccessModal');
      const closedSuccess = () => p.ctx.closeDialog.mock.calls.filter(([id]) => id === 'signSuccessModal').length;
      vi.advanceTimersByTime(2500);
      expect(closedSuccess()).toBe(0);
      frames.splice(0).forEach((fn) => fn(0));
      vi.advanceTimersByTime(1899);
      expect(closedSuccess()).toBe(0);
      vi.advanceTimersByTime(1);
      expect(closedSuccess()).toBe(1);
    } finally {
      delete globalThis.requestAnimationFrame;
    }
  });

  it('직접입력 without a name is stored as 기타', async () => {
    const p = await loadPage();
    Object.assign(p.drafts.composer, { summary: '이름 없는 기록', actorTypeText: '직접입력', actorType: '외부인', actorNameOther: '' });
    await p.sig.actions['save-record']();
    await p.sig.actions['confirm-signature-submit']();
    expect(p.state.records[0].actor).toEqual({ type: '외부인', name: '기타' });
  });

  it('an invalid draft shows its message and opens nothing', async () => {
    const p = await loadPage();
    p.drafts.composer.summary = 'abc';
    p.drafts.composer.actorNameOther = '학생1';
    await p.sig.actions['save-record']();
    expect(p.toasts).toEqual(['내용을 4글자 이상 입력하세요']);
    expect(p.ctx.ui.signatureModalMode).toBeNull();
  });

  it('a second press while sealing runs seals nothing more', async () => {
    let release;
    const gate = new Promise((r) => { release = r; });
    const invoke = vi.fn(async (cmd, args) => {
      await gate;
      const { sha256Hex } = await import('../../src/core/seal.js');
      return { payloadSha256: sha256Hex(args.payload), signature: 'c2ln', signerFingerprint: 'fp', signerPublicKey: 'cGs=' };
    });
    const p = await loadPage(invoke);
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    const first = p.sig.actions['confirm-signature-submit']();
    const second = p.sig.actions['confirm-signature-submit']();
    release();
    await Promise.all([first, second]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(p.state.records).toHaveLength(1);
    expect(p.state.records[0].integrity.revisions[0].signature).toBe('c2ln');
  });

  it('a failing native signature leaves draft, state and storage as they were', async () => {
    const p = await loadPage(async () => { throw new Error('sign failed: no key'); });
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    const before = JSON.stringify(p.drafts.composer);
    await expect(p.sig.actions['confirm-signature-submit']()).rejects.toThrow('sign failed');
    expect(JSON.stringify(p.drafts.composer)).toBe(before);
    expect(p.state.records).toEqual([]);
    expect(p.storage.getItem('hearthlog_state_v1')).toBeNull();
    expect(p.ctx.ui.signatureModalMode).toBe('create');
    expect(p.signature.isSealing()).toBe(false);
  });

  it('before the stored state has been loaded, waits for it and then seals once; a step closed meanwhile seals nothing', async () => {
    const p = await loadPage(undefined, { loaded: false });
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    const sealing = p.sig.actions['confirm-signature-submit']();
    await p.sig.actions['confirm-signature-submit']();
    await new Promise((r) => setTimeout(r, 0));
    expect(p.toasts).toEqual(['저장된 기록을 불러오는 중이에요. 다 불러오면 이어서 저장해요.']);
    expect(p.signature.isSealing()).toBe(true);
    expect(p.state.records).toEqual([]);
    p.stateModule.markStateLoaded();
    await sealing;
    expect(p.state.records.map((r) => r.summary)).toEqual(['복도에서 언쟁 <b>']);
    expect(JSON.parse(p.storage.getItem('hearthlog_state_v1')).records).toHaveLength(1);

    const q = await loadPage(undefined, { loaded: false });
    fillDraft(q.drafts.composer);
    await q.sig.actions['save-record']();
    const waiting = q.sig.actions['confirm-signature-submit']();
    await q.sig.actions['close-signature-modal']();
    q.stateModule.markStateLoaded();
    await waiting;
    expect(q.state.records).toEqual([]);
    expect(q.drafts.composer.summary).toBe('복도에서 언쟁 <b>');
    expect(q.signature.isSealing()).toBe(false);
  });

  it('a failing save keeps memory in line with storage and allows a retry', async () => {
    const p = await loadPage();
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    p.storage.failWrites = true;
    await expect(p.sig.actions['confirm-signature-submit']()).rejects.toThrow('Quota');
    expect(p.state.records).toEqual([]);
    expect(p.drafts.composer.summary).toBe('복도에서 언쟁 <b>');
    p.storage.failWrites = false;
    await p.sig.actions['confirm-signature-submit']();
    expect(p.state.records).toHaveLength(1);
  });
});

describe('opened case', () => {
  it('a new record joins the opened case; the sub text says so', async () => {
    const p = await loadPage();
    p.state.cases = { C1: { id: 'C1', recordIds: [] } };
    p.state.selectedCaseId = 'C1';
    await joinOpenCaseWith(p, async (c, _records, ids) => ({ ...c, recordIds: [...c.recordIds, ...ids] }));
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    await p.sig.actions['confirm-signature-submit']();
    expect(p.state.cases.C1.recordIds).toEqual([p.state.records[0].id]);
    expect(p.ctx.setElementText).toHaveBeenCalledWith('signSuccessSub', '증거가 저장되고 선택한 사건에도 자동 반영되었어요.');
  });

  it('a failing re-ranking of the case: the seal is reported as stored, the case failure as what it is, lasting', async () => {
    const p = await loadPage();
    p.state.cases = { C1: { id: 'C1', recordIds: [] } };
    p.state.selectedCaseId = 'C1';
    await joinOpenCaseWith(p, async () => { throw new Error('rank failed'); });
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    await p.sig.actions['confirm-signature-submit']();
    const stored = JSON.parse(p.storage.getItem('hearthlog_state_v1'));
    expect(stored.records).toHaveLength(1);
    expect(stored.cases.C1.recordIds).toEqual([]);
    expect(p.ctx.ui.signatureModalMode).toBeNull();
    expect(p.drafts.composer.summary).toBe('');
    expect(p.ctx.openDialog).toHaveBeenCalledWith('signSuccessModal');
    expect(p.ctx.setElementText).toHaveBeenCalledWith('signSuccessMsg', '성공적으로 서명 및 인증이 완료되었습니다!');
    expect(p.ctx.setElementText).toHaveBeenCalledWith('signSuccessSub', '증거는 저장되었지만 열린 사건에는 추가하지 못했어요.');
    expect(p.toasts).toEqual(['봉인 완료 ✅ 봉인 저장됨']);
    expect(p.sticky).toEqual(['기록은 봉인해 저장했어요. 다만 열린 사건에는 추가하지 못했어요. 사건 화면의 ‘기록추가’에서 이 기록을 추가해 주세요.']);
    expect(p.logs.some((l) => l.startsWith('record sealed '))).toBe(true);
    expect(p.logs.at(-1)).toMatch(/^ERROR sealed record not added to the open case REC\S+ Error: rank failed$/);
  });

  it('a case save that fails after the seal names the store failure too', async () => {
    const p = await loadPage();
    p.state.cases = { C1: { id: 'C1', recordIds: [] } };
    p.state.selectedCaseId = 'C1';
    // As the shell does: the store's failure is shown once it happens.
    p.stateModule.setSaveFailureHandler((failure) => { failure.shown = true; });
    await joinOpenCaseWith(p, async (c, _records, ids) => {
      p.storage.failWrites = true;
      return { ...c, recordIds: [...c.recordIds, ...ids] };
    });
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    await p.sig.actions['confirm-signature-submit']();
    p.storage.failWrites = false;
    expect(JSON.parse(p.storage.getItem('hearthlog_state_v1')).records).toHaveLength(1);
    expect(p.sticky).toHaveLength(1);
    expect(p.sticky[0].startsWith('기록은 봉인해 저장했어요. 다만 열린 사건에는 추가하지 못했어요.')).toBe(true);
    expect(p.sticky[0]).toMatch(/저장하지 못했어요/);
    expect(p.toasts).toEqual(['봉인 완료 ✅ 봉인 저장됨']);
  });
});

describe('the record-sealed hook', () => {
  it('a subscriber hears each sealed record once, after it is stored; one that takes none up leaves the plain text', async () => {
    const p = await loadPage();
    const { onHook } = await import('../../src/shell/hooks.js');
    const heard = [];
    onHook('record-sealed', ({ state, record }) => {
      const stored = JSON.parse(p.storage.getItem('hearthlog_state_v1')).records.map((r) => r.id);
      heard.push([record.id, state === p.state, stored.includes(record.id)]);
      return false;
    });
    for (const summary of ['첫 기록', '둘째 기록']) {
      fillDraft(p.drafts.composer);
      p.drafts.composer.summary = summary;
      await p.sig.actions['save-record']();
      await p.sig.actions['confirm-signature-submit']();
    }
    const [second, first] = p.state.records.map((r) => r.id);
    expect(heard).toEqual([[first, true, true], [second, true, true]]);
    expect(p.ctx.setElementText).toHaveBeenLastCalledWith('signSuccessSub', '증거가 저장되었습니다.');
  });
});

describe('amendment', () => {
  it('appends a revision, opens the history tab and empties the amend form', async () => {
    const p = await loadPage();
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    await p.sig.actions['confirm-signature-submit']();
    const id = p.state.records[0].id;
    await p.recActions['start-edit-record']({ dataset: { id } });
    expect(p.drafts.amend.signerLabel).toBe('전자서명');
    p.drafts.amend.summary = '정정된 내용입니다';
    p.drafts.amend.signerLabel = '  ';
    await p.recActions['save-record-amend']();
    expect(p.ctx.ui.signatureModalMode).toBe('amend');
    expect(p.drafts.amend.sealReason).toBe('기록 정정 및 재봉인');
    await p.sig.actions['confirm-signature-submit']();
    const rec = p.state.records[0];
    expect(rec.integrity.revisions).toHaveLength(2);
    expect(rec.integrity.revisions[1]).toMatchObject({ action: 'amend', signerLabel: '기기 봉인서명', summarySnapshot: '정정된 내용입니다' });
    expect(p.ctx.ui).toMatchObject({ viewRecordId: id, recordEditId: null, recordModalTab: 'history' });
    expect(p.drafts.amend.summary).toBe('');
    expect(p.toasts.at(-1)).toBe('정정 봉인 완료 ✅ 재봉인 저장됨');
  });

  it('the close button ends an amendment: the amend form is empty again', async () => {
    const p = await loadPage();
    fillDraft(p.drafts.composer);
    await p.sig.actions['save-record']();
    await p.sig.actions['confirm-signature-submit']();
    const id = p.state.records[0].id;
    await p.recActions['start-edit-record']({ dataset: { id } });
    p.drafts.amend.summary = '쓰다 만 정정';
    await p.recActions['close-record']();
    expect(p.ctx.ui).toMatchObject({ viewRecordId: null, recordEditId: null, recordModalTab: 'current' });
    expect(p.drafts.amend.summary).toBe('');
  });

  it('an unknown record is refused', async () => {
    const p = await loadPage();
    p.ctx.ui.recordEditId = 'gone';
    p.ctx.ui.signatureModalMode = 'amend';
    await p.sig.actions['confirm-signature-submit']();
    expect(p.toasts).toEqual(['수정할 기록을 찾을 수 없어요']);
  });
});

describe('signature dialog markup', () => {
  it('shows the mode texts and escapes the draft', async () => {
    const p = await loadPage();
    fillDraft(p.drafts.composer);
    p.drafts.composer.signerLabel = '"><x-evil>';
    const html = p.signature.buildSignatureDialog({ signatureModalMode: null }, p.state, p.drafts);
    expect(html).toContain('서명 완료 후 저장');
    expect(html).toContain('전자서명 완료 후 즉시 봉인 저장');
    expect(html).not.toContain('<x-evil>');
    expect(html).not.toContain('언쟁 <b>');
    const amend = p.signature.buildSignatureDialog({ signatureModalMode: 'amend', recordEditId: 'none' }, p.state, p.drafts);
    expect(amend).toContain('정정 전자서명');
    expect(amend).toContain('현재 해시');
  });
});

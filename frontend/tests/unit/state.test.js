import { describe, expect, test, beforeEach } from 'vitest';
import { readFileSync } from 'node:fs';
import { MemoryStorage, loadPage } from './support.js';

const samplePack = JSON.parse(readFileSync(new URL('../../public/sample_pack_v7.json', import.meta.url), 'utf8'));

let p;
beforeEach(async () => {
  p = await loadPage();
});

describe('record normaliser', () => {
  test('an older record gains defaults and a one-revision legacy chain', () => {
    const r = p.normalizeRecord({
      id: 'REC_old', ts: '2025-09-02T12:40:00.000Z', storeType: '관찰기록', actor: { type: '학부모', name: ' 3번 모 ' },
      place: '연구실', lv: 'LV3', summary: '야간 전화', related: [{ type: '학생', name: '학생3' }, { name: '  ' }, null],
    });
    expect(Object.keys(r)).toEqual(['id', 'ts', 'storeType', 'storeOther', 'lv', 'actor', 'related', 'place',
      'placeOther', 'summary', 'integrity']);
    expect(r).toMatchObject({
      id: 'REC_old', storeType: '관찰기록', storeOther: '', place: '연구실', placeOther: '',
      actor: { type: '학부모', name: '3번 모' }, related: [{ type: '학생', name: '학생3' }],
    });
    const revs = r.integrity.revisions;
    expect(revs).toHaveLength(1);
    expect(revs[0]).toMatchObject({
      action: 'legacy-import', signerLabel: 'LEGACY IMPORT', sealedAt: '2025-09-02T12:40:00.000Z',
      prevHash: '', legacyImported: true, signatureAlgorithm: 'legacy-chain-v8', recordId: 'REC_old',
    });
    expect(r.integrity.crypto).toBeUndefined();
  });

  test.each([
    ['null', null],
    ['a number', 42],
    ['a text', '<b>x</b>'],
    ['a list', [1, 2]],
    ['an empty object', {}],
  ])('%s gives a complete record', (_, value) => {
    const r = p.normalizeRecord(value);
    expect(r.id).toMatch(/^REC_/);
    expect(r).toMatchObject({ storeType: '문서', lv: 'LV2', place: '기타', summary: '', actor: { type: '외부인', name: '' } });
    expect(p.evaluateIntegrity(r)).toMatchObject({ valid: true, verificationStatus: 'legacy' });
  });

  test('wrong member types: texts become text, other values stay', () => {
    const r = p.normalizeRecord({
      id: 7, ts: 1700000000000, storeType: 3, lv: null, actor: 'x', related: 'y', place: false,
      placeOther: 12, summary: 99, storeOther: null, extra: 'dropped',
    });
    expect(r).toMatchObject({ id: '7', ts: '1700000000000', lv: 'LV2', placeOther: '12', summary: '99', storeOther: '' });
    expect(r.actor).toEqual({ type: '외부인', name: '' });
    expect(r.related).toEqual([]);
    expect(r.extra).toBeUndefined();
    // numbers and booleans in the value-typed members pass into the snapshots as they are
    expect(r.integrity.revisions[0].storeTypeSnapshot).toBe(3);
    expect(r.integrity.revisions[0].placeSnapshot).toBe(false);
  });
});

describe('case, step and guide normalisers', () => {
  test('an older case', () => {
    const c = p.normalizeCase({
      title: '  ', actors: [{ type: '학부모', name: '3번 모' }, { type: '학생', name: '' }], sensFilter: 'LV3',
      status: '완료', onlyMainActor: 1, recordIds: ['a', null, 5], maxResults: '80',
      steps: [{ name: ' 교감 보고 ', note: ' n ', lv: 'LV3' }], advisors: [{ title: 't', level: 'bad', tags: ['a', ' ', 3], state: 'x', ruleId: 'proto:pack' }],
    }, 'CASE_key');
    expect(Object.keys(c)).toEqual(['id', 'title', 'actors', 'onlyMainActor', 'sensFilter', 'status', 'createdAt',
      'steps', 'advisors', 'query', 'timeFrom', 'timeTo', 'recordIds']);
    expect(c).toMatchObject({
      id: 'CASE_key', title: '케이스', actors: [{ type: '학부모', name: '3번 모' }], onlyMainActor: true,
      sensFilter: 'LV3', status: '진행중', recordIds: ['a', '', '5'], query: '',
    });
    expect(c.steps[0]).toMatchObject({ name: '교감 보고', note: 'n', text: '', place: '', owner: '', lv: 'LV3' });
    expect(c.steps[0].id).toMatch(/^STEP_/);
    expect(c.advisors[0]).toMatchObject({ level: 'info', tags: ['a', '3'], state: 'active', ruleId: 'proto:pack' });
  });

  test.each([
    ['답변 준비', '답변 준비'], ['종결', '종결'], ['진행중', '진행중'], ['완료', '진행중'], [null, '진행중'],
  ])('status %j becomes %j', (stored, expected) => {
    expect(p.normalizeCase({ status: stored }, 'k').status).toBe(expected);
  });

  test('optional members keep only their right types', () => {
    const c = p.normalizeCase({ maxResults: 80, scoreByRecordId: { a: 1 }, componentsByRecordId: { a: {} }, mode: 'smart' }, 'k');
    expect(c).toMatchObject({ maxResults: 80, scoreByRecordId: { a: 1 }, mode: 'smart' });
    const d = p.normalizeCase({ scoreByRecordId: 'x', mode: 'fast', recordIds: 'a' }, 'k');
    expect('scoreByRecordId' in d || 'mode' in d || 'recordIds' in d || 'maxResults' in d).toBe(false);
    expect(p.normalizeAdvisor({ ruleId: '' }).ruleId).toBeUndefined();
    expect(p.normalizeAdvisor({ level: 'critical', state: 'dismissed' })).toMatchObject({ level: 'critical', state: 'dismissed' });
  });
});

describe('state normaliser', () => {
  test.each([
    [undefined], [null], ['text'], [5], [true],
  ])('%j gives the default state', (value) => {
    expect(p.normalizeState(value)).toEqual(p.defaultState());
  });

  test('tab, selected case, cases as a list', () => {
    const s = p.normalizeState({
      v: 7, tab: 'home', selectedCaseId: 4, records: 'x', cases: [{ id: 'CASE_a', title: 'A' }, { title: 'B' }],
    });
    expect(s.v).toBe(10);
    expect(s.tab).toBe('records');
    expect(s.selectedCaseId).toBeNull();
    expect(s.records).toEqual([]);
    expect(Object.keys(s.cases)).toEqual(['0', '1']);
    expect(s.cases['0'].id).toBe('CASE_a');
    expect(s.cases['1'].id).toBe('1');
    expect(p.normalizeState({ tab: 'cases', selectedCaseId: 'nope' })).toMatchObject({ tab: 'cases', selectedCaseId: 'nope' });
  });

  test('a state inside a member "state" reads like the bare state', () => {
    const bare = p.normalizeState({ tab: 'cases', cases: { c: { title: 'X', createdAt: 't' } } });
    expect(p.normalizeState({ schema: 'whatever', state: { tab: 'cases', cases: { c: { title: 'X', createdAt: 't' } } } })).toEqual(bare);
  });

  test('a case keyed "__proto__" stays an ordinary member', () => {
    const s = p.normalizeState(JSON.parse('{"cases":{"__proto__":{"title":"X"},"b":{"title":"Y"}}}'));
    expect(Object.keys(s.cases)).toEqual(['__proto__', 'b']);
    expect(Object.getPrototypeOf(s.cases)).toBe(Object.prototype);
    expect(JSON.parse(JSON.stringify(s)).cases.__proto__.title).toBe('X');
  });

  test('normalising is stable once the legacy chains exist', () => {
    const once = p.normalizeState({ records: [{ id: 'a', summary: 's' }] });
    const again = p.normalizeState(JSON.parse(JSON.stringify(once)));
    expect(p.canonicalJson(again)).toBe(p.canonicalJson(once));
    // parties whose role is no text, too
    const odd = p.normalizeState({ records: [{ id: 'b', actor: { type: 5, name: 'x' }, related: [{ type: true, name: 'y' }] }] });
    expect(p.canonicalJson(p.normalizeState(JSON.parse(JSON.stringify(odd))))).toBe(p.canonicalJson(odd));
    const other = p.normalizeState({ records: [{ id: 'a', summary: 's' }] });
    expect(other.records[0].integrity.currentHash).not.toBe(once.records[0].integrity.currentHash);
  });
});

describe('stored text', () => {
  test('is the normalised state as JSON, with record texts kept between saves and taken anew for changed records', () => {
    const state = p.normalizeState(samplePack);
    state.records.push({ ...state.records[0], id: 'REC_odd', lv: 7, actor: { type: 5, name: 'x' }, related: 'none' });
    state.cases.c = { title: '  제목 ', createdAt: '2026-01-01T00:00:00.000Z', recordIds: [state.records[0].id, 3] };
    const expected = () => JSON.stringify(p.normalizeState(state));
    expect(p.stateText(state)).toBe(expected());
    expect(p.stateText(state)).toBe(expected());
    // A record replaced by a changed copy, one changed in place at its top,
    // and a revision added in place to a third.
    state.records[0] = { ...state.records[0], summary: '바뀐 내용' };
    state.records[1].summary = '제자리에서 바뀐 내용';
    const third = state.records[2];
    third.integrity.revisions.push({ ...third.integrity.revisions[0], rev: 2, action: 'amend' });
    expect(p.stateText(state)).toBe(expected());
    expect(p.stateText({ schema: 'x', state })).toBe(JSON.stringify(p.normalizeState({ schema: 'x', state })));
    expect(p.stateText(null)).toBe(JSON.stringify(p.defaultState()));
  });
});

describe('sample pack migration', () => {
  test('the pack is in the older form', () => {
    const st = samplePack.state;
    expect(samplePack.v).toBe(7);
    expect(st.v).toBe(7);
    expect(st.records).toHaveLength(55);
    expect(Object.keys(st.cases)).toHaveLength(6);
    expect(st.records.some((r) => 'integrity' in r || 'storeOther' in r || 'placeOther' in r)).toBe(false);
    expect(st.records.some((r) => r.storeType === '관찰기록')).toBe(true);
    expect(st.records.some((r) => r.place === '연구실')).toBe(true);
    expect(Object.values(st.cases).some((c) => c.status === '완료')).toBe(true);
    expect(st.cases[st.selectedCaseId]).toBeDefined();
  });

  test('normalising migrates every record and case and loses nothing', () => {
    const s = p.normalizeState(samplePack);
    expect(s.v).toBe(10);
    expect(s.records).toHaveLength(55);
    s.records.forEach((r, i) => {
      const old = samplePack.state.records[i];
      expect(r).toMatchObject({ id: old.id, ts: old.ts, storeType: old.storeType, place: old.place, lv: old.lv, summary: old.summary });
      expect(r.actor).toEqual(old.actor);
      expect(r.related).toEqual(old.related || []);
      expect(r.integrity.revisions[0].action).toBe('legacy-import');
      expect(p.evaluateIntegrity(r)).toMatchObject({ valid: true, verificationStatus: 'legacy', code: 'ok', legacyImported: true });
    });
    const cases = Object.values(s.cases);
    expect(Object.keys(s.cases)).toEqual(Object.keys(samplePack.state.cases));
    expect(cases.map((c) => c.status)).not.toContain('완료');
    for (const c of cases) {
      const old = samplePack.state.cases[c.id];
      expect(c).toMatchObject({ title: old.title, sensFilter: old.sensFilter, query: old.query, recordIds: old.recordIds, timeFrom: '', timeTo: '' });
      expect(c.steps.map((x) => x.name)).toEqual(old.steps.map((x) => x.name));
      expect(c.advisors).toEqual(old.advisors);
      for (const id of c.recordIds) expect(s.records.some((r) => r.id === id)).toBe(true);
    }
  });
});

describe('load, save, wipe', () => {
  test('nothing saves before the stored state has been loaded', async () => {
    const stored = JSON.stringify(p.normalizeState({ records: [{ id: 'keep', summary: '소중한 기록' }] }));
    p = await loadPage({ storage: new MemoryStorage({ hearthlog_state_v1: stored }) });
    expect(await p.saveState(p.defaultState())).toBe(false);
    expect(await p.wipeState()).toBe(false);
    expect(p.storage.getItem('hearthlog_state_v1')).toBe(stored);
    const loaded = await p.loadState();
    expect(loaded.records[0].summary).toBe('소중한 기록');
    expect(p.isStateLoaded()).toBe(false);
    p.markStateLoaded();
    expect(await p.saveState({ ...loaded, tab: 'home' })).toBe(true);
    const written = JSON.parse(p.storage.getItem('hearthlog_state_v1'));
    expect(written.tab).toBe('records');
    expect(written).toEqual(JSON.parse(stored));
  });

  test('a v7 state loads and saves as v10; the seed block is lifted on save', async () => {
    p = await loadPage({ storage: new MemoryStorage({ hearthlog_state_v1: JSON.stringify(samplePack.state), hearthlog_seed_disabled_v1: '1' }) });
    const s = await p.loadState();
    p.markStateLoaded();
    await p.saveState(s);
    expect(JSON.parse(p.storage.getItem('hearthlog_state_v1')).v).toBe(10);
    expect(p.storage.getItem('hearthlog_seed_disabled_v1')).toBeNull();
    const again = await p.loadState();
    expect(p.canonicalJson(again)).toBe(p.canonicalJson(s));
  });

  test('wipe removes the state, blocks seeding and keeps the signer cache', async () => {
    p = await loadPage({ storage: new MemoryStorage({
      hearthlog_state_v1: '{}', hearthlog_device_signer_fingerprint_v1: 'f', hearthlog_device_signer_public_key_v1: 'k',
    }) });
    p.markStateLoaded();
    expect(await p.wipeState()).toBe(true);
    expect(p.storage.getItem('hearthlog_state_v1')).toBeNull();
    expect(p.storage.getItem('hearthlog_seed_disabled_v1')).toBe('1');
    expect(p.storage.getItem('hearthlog_device_signer_fingerprint_v1')).toBe('f');
    expect(await p.loadState()).toEqual(p.defaultState());
  });

  test('nothing stored starts empty (seeding is off)', async () => {
    expect(p.seedSampleOnFirstRun).toBe(false);
    expect(await p.loadState()).toEqual(p.defaultState());
    expect(p.storage.length).toBe(0);
    expect(p.takeLoadNotice()).toBeNull();
  });

  test('no local storage: loads are empty and saves do nothing', async () => {
    p = await loadPage({ storage: null });
    expect(await p.loadState()).toEqual(p.defaultState());
    p.markStateLoaded();
    expect(await p.saveState(p.defaultState())).toBe(false);
  });
});

describe('unreadable stored state', () => {
  test.each([
    ['no JSON', '{"records":[{"id":"a"'],
    ['a JSON text', '"hello"'],
    ['a JSON number', '42'],
    ['a JSON list', '[{"id":"a","summary":"기록"}]'],
  ])('%s is kept under the recovery key and announced', async (_, text) => {
    p = await loadPage({ storage: new MemoryStorage({ hearthlog_state_v1: text }) });
    expect(await p.loadState()).toEqual(p.defaultState());
    expect(p.storage.getItem('hearthlog_state_recovery_v1')).toBe(text);
    const notice = p.takeLoadNotice();
    expect(notice.key).toBe('hearthlog_state_recovery_v1');
    expect(notice.text).toContain('hearthlog_state_recovery_v1');
    expect(p.takeLoadNotice()).toBeNull();
    p.markStateLoaded();
    await p.saveState(p.defaultState());
    expect(p.storage.getItem('hearthlog_state_recovery_v1')).toBe(text);
  });

  test('an earlier recovery copy is not overwritten', async () => {
    p = await loadPage({ storage: new MemoryStorage({ hearthlog_state_v1: 'new junk', hearthlog_state_recovery_v1: 'old junk' }) });
    await p.loadState();
    const notice = p.takeLoadNotice();
    expect(notice.key).not.toBe('hearthlog_state_recovery_v1');
    expect(p.storage.getItem(notice.key)).toBe('new junk');
    expect(p.storage.getItem('hearthlog_state_recovery_v1')).toBe('old junk');
  });

  test('when the copy cannot be written, the save fails instead of overwriting', async () => {
    const storage = new MemoryStorage({ hearthlog_state_v1: 'junk' });
    p = await loadPage({ storage });
    storage.failWrites = true;
    await p.loadState();
    expect(p.takeLoadNotice().key).toBeNull();
    p.markStateLoaded();
    await expect(p.saveState(p.defaultState())).rejects.toThrow();
    expect(storage.getItem('hearthlog_state_v1')).toBe('junk');
    storage.failWrites = false;
    expect(await p.saveState(p.defaultState())).toBe(true);
    expect(storage.getItem('hearthlog_state_recovery_v1')).toBe('junk');
    expect(p.takeLoadNotice().key).toBe('hearthlog_state_recovery_v1');
  });

  test('preserveStoredState keeps a readable state whose later loading step failed', async () => {
    const text = JSON.stringify({ records: [{ id: 'a' }] });
    p = await loadPage({ storage: new MemoryStorage({ hearthlog_state_v1: text }) });
    expect(await p.preserveStoredState()).toBe('hearthlog_state_recovery_v1');
    expect(p.storage.getItem('hearthlog_state_recovery_v1')).toBe(text);
    expect(p.takeLoadNotice().text).toMatch(/복구용/);
    p = await loadPage();
    expect(await p.preserveStoredState()).toBeNull();
  });
});

describe('stored state with damaged members', () => {
  const record = { id: 'REC_keep', ts: '2026-03-02T01:00:00.000Z', actor: { type: '학부모', name: '김민원' }, summary: '전화로 항의함' };
  const goodCase = { id: 'CASE_keep', title: '민원 건', status: '완료', recordIds: ['REC_keep'] };
  const good = { v: 10, tab: 'cases', selectedCaseId: 'CASE_keep', records: [record], cases: { CASE_keep: goodCase } };

  // [damage, the members it replaces, whether the original is kept for recovery]
  test.each([
    ['records as an object', { records: { a: record } }, true],
    ['records as a number', { records: 3 }, true],
    ['records as a text', { records: 'x' }, true],
    ['records as true', { records: true }, true],
    ['cases as a number', { cases: 5 }, true],
    ['cases as a text', { cases: 'x' }, true],
    ['cases as false', { cases: false }, true],
    ['records and cases missing', { records: undefined, cases: null }, false],
    ['selectedCaseId as a number', { selectedCaseId: 7 }, false],
    ['selectedCaseId as an object', { selectedCaseId: { id: 'CASE_keep' } }, false],
    ['tab as a number', { tab: 5 }, false],
    ['tab as an object', { tab: { name: 'cases' } }, false],
    ['tab "home"', { tab: 'home' }, false],
  ])('%s: every other member loads', async (_, damage, kept) => {
    const text = JSON.stringify({ ...good, ...damage });
    p = await loadPage({ storage: new MemoryStorage({ hearthlog_state_v1: text }) });
    const s = await p.loadState();
    const members = Object.keys(damage);
    if (!members.includes('records')) expect(s.records.map((r) => [r.id, r.summary])).toEqual([['REC_keep', '전화로 항의함']]);
    else expect(s.records).toEqual([]);
    if (!members.includes('cases')) expect(s.cases.CASE_keep).toMatchObject({ title: '민원 건', status: '진행중', recordIds: ['REC_keep'] });
    else expect(s.cases).toEqual({});
    expect(s.tab).toBe(members.includes('tab') ? 'records' : 'cases');
    expect(s.selectedCaseId).toBe(members.includes('selectedCaseId') ? null : 'CASE_keep');

    const notice = p.takeLoadNotice();
    if (kept) {
      expect(p.storage.getItem('hearthlog_state_recovery_v1')).toBe(text);
      expect(notice.text).toBe('저장된 데이터 일부를 읽지 못했어요. 원본은 복구용 저장소(hearthlog_state_recovery_v1)에 따로 보관했어요.');
    } else {
      expect(p.storage.getItem('hearthlog_state_recovery_v1')).toBeNull();
      expect(notice).toBeNull();
    }
    // The first save (a tab click) keeps what loaded and the recovery copy.
    p.markStateLoaded();
    expect(await p.saveState({ ...s, tab: 'records' })).toBe(true);
    const written = JSON.parse(p.storage.getItem('hearthlog_state_v1'));
    expect(written.records.map((r) => r.id)).toEqual(members.includes('records') ? [] : ['REC_keep']);
    expect(Object.keys(written.cases)).toEqual(members.includes('cases') ? [] : ['CASE_keep']);
    if (kept) expect(p.storage.getItem('hearthlog_state_recovery_v1')).toBe(text);
  });

  test('when the copy of a damaged member cannot be written, the save waits for it', async () => {
    const text = JSON.stringify({ ...good, cases: 5 });
    const storage = new MemoryStorage({ hearthlog_state_v1: text });
    p = await loadPage({ storage });
    storage.failWrites = true;
    expect((await p.loadState()).records).toHaveLength(1);
    expect(p.takeLoadNotice()).toEqual({ key: null, text: '저장된 데이터 일부를 읽지 못했어요. 원본을 따로 보관하지 못해 저장을 멈췄어요.' });
    p.markStateLoaded();
    await expect(p.saveState(p.defaultState())).rejects.toThrow();
    expect(storage.getItem('hearthlog_state_v1')).toBe(text);
  });
});

describe('hostile texts', () => {
  const evil = '<img src=x onerror="alert(1)">';
  test('markup in summaries and names survives normalising as plain text and is escaped in seal markup', async () => {
    const stored = JSON.stringify({
      records: [{ id: `"><script>`, summary: evil, actor: { type: evil, name: evil }, related: [{ name: evil }] }],
      cases: { [evil]: { title: evil, actors: [{ name: evil }], steps: [{ name: evil }] } },
    });
    p = await loadPage({ storage: new MemoryStorage({ hearthlog_state_v1: stored }) });
    const s = await p.loadState();
    const r = s.records[0];
    expect(r.summary).toBe(evil);
    expect(r.actor).toEqual({ type: evil, name: evil });
    expect(s.cases[evil].title).toBe(evil);
    const html = p.sealMetaBlock({ ...r, integrity: { ...r.integrity, revisions: r.integrity.revisions.map((x) => ({ ...x, reason: evil, sealedAt: evil })) } });
    expect(html).not.toContain('<img');
    expect(html).not.toContain('<script');
    expect(html).toContain('&lt;img');
  });

  test('objects whose "toString" is no function load, evaluate and print without a crash', async () => {
    const odd = '{"toString":1,"valueOf":2}';
    const stored = `{"records":[{"id":"a","summary":${odd},"actor":{"type":${odd},"name":${odd}},`
      + `"integrity":{"revisions":[{"hash":${odd},"reason":${odd},"summarySnapshot":${odd}}]}},{"id":"b","ts":${odd}}],`
      + `"cases":{"c":{"title":${odd},"advisors":[{"ruleId":${odd},"tags":[${odd}]}]}}}`;
    p = await loadPage({ storage: new MemoryStorage({ hearthlog_state_v1: stored }) });
    const s = await p.loadState();
    expect(s.records).toHaveLength(2);
    expect(s.records[0].summary).toBe('[object Object]');
    expect(s.cases.c.advisors[0].ruleId).toBe('[object Object]');
    expect(p.takeLoadNotice()).toBeNull();
    const raw = JSON.parse(stored).records[0];
    expect(p.evaluateIntegrity(raw)).toMatchObject({ valid: false, code: 'revision-hash' });
    expect(p.escapeHtml(raw.summary)).toBe('[object Object]');
    expect(p.sealMetaBlock(raw)).toContain('검증 필요');
  });
});

describe('native bridge', () => {
  test('outside the host every call rejects and isDesktopHost is false', async () => {
    expect(p.isDesktopHost()).toBe(false);
    await expect(p.callNative('engine_rank', {})).rejects.toThrow();
    await expect(p.saveFileDialog({ defaultPath: 'a.json' })).rejects.toThrow();
  });

  test('inside the host the arguments go through unchanged', async () => {
    const calls = [];
    p = await loadPage({ invoke: async (cmd, args, options) => { calls.push([cmd, args, options]); return cmd === 'dialog|save' ? '/tmp/x.json' : { ok: 1 }; } });
    expect(p.isDesktopHost()).toBe(true);
    expect(await p.callNative('engine_rank', { a: 1 }, { o: 2 })).toEqual({ ok: 1 });
    const filters = [{ name: 'JSON', extensions: ['json'] }];
    expect(await p.saveFileDialog({ defaultPath: 'b.json', filters })).toBe('/tmp/x.json');
    expect(calls[0]).toEqual(['engine_rank', { a: 1 }, { o: 2 }]);
    expect(calls[1][0]).toBe('dialog|save');
    expect(calls[1][1]).toEqual({ options: { defaultPath: 'b.json', filters } });
    expect(Object.isFrozen(calls[1][1].options)).toBe(true);
  });

  test('one save dialog at a time: one asked for while another is open gives null without asking the host', async () => {
    const asked = [];
    p = await loadPage({ invoke: (cmd, args) => new Promise((resolve) => { asked.push([args.options.defaultPath, resolve]); }) });
    const first = p.saveFileDialog({ defaultPath: 'a.json' });
    expect(await p.saveFileDialog({ defaultPath: 'b.json' })).toBeNull();
    expect(await p.saveFileDialog({ defaultPath: 'c.json' })).toBeNull();
    expect(asked.map(([name]) => name)).toEqual(['a.json']);
    asked[0][1]('/tmp/a.json');
    expect(await first).toBe('/tmp/a.json');
    // Once it is closed, the next one is asked for; a failed one frees the way too.
    const next = p.saveFileDialog({ defaultPath: 'd.json' });
    expect(asked.map(([name]) => name)).toEqual(['a.json', 'd.json']);
    asked[1][1](null);
    expect(await next).toBeNull();
    p = await loadPage({ invoke: async () => { throw 'dialog failed'; } });
    await expect(p.saveFileDialog()).rejects.toBe('dialog failed');
    await expect(p.saveFileDialog()).rejects.toBe('dialog failed');
  });

  test('a cancelled dialog gives null, a native rejection passes on unchanged', async () => {
    p = await loadPage({ invoke: async (cmd) => { if (cmd === 'dialog|save') return null; throw 'native failure: x'; } });
    expect(await p.saveFileDialog()).toBeNull();
    await expect(p.callNative('export_backup_json', {})).rejects.toBe('native failure: x');
  });
});

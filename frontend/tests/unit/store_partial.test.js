// The page store over an engine that keeps part of a failed transaction, odd
// entries a start must read once each, and saves after a start that leave
// re-verified records alone.
import { describe, expect, test, vi } from 'vitest';
import { IDBObjectStore, IDBTransaction } from 'fake-indexeddb';
import { MemoryStorage, loadPage, openPageDb, pageDbTexts, useFreshIndexedDb } from './support.js';
import { sealLayout } from '../../src/core/entries.js';

const R = 'hearthlog_record_v1:';
const C = 'hearthlog_case_v1:';
const LAYOUT = 'hearthlog_layout_v1';
const RECOVERY = 'hearthlog_state_recovery_v1';
const NOTHING_CHANGED = '아무것도 바뀌지 않았어요';

const factory = useFreshIndexedDb();
const dbValues = () => pageDbTexts(factory());

const raw = (id, summary = '복도에서 언쟁') => ({ id, ts: '2026-03-02T01:00:00.000Z', actor: { type: '학부모', name: '김민원' }, summary });

async function putDb(values) {
  const db = await openPageDb(factory());
  await new Promise((resolve) => {
    const tx = db.transaction('texts', 'readwrite');
    for (const [k, v] of Object.entries(values)) tx.objectStore('texts').put(v, k);
    tx.oncomplete = resolve;
  });
  db.close();
}

async function startPage() {
  const p = await loadPage({ storage: new MemoryStorage() });
  const state = await p.loadState();
  p.markStateLoaded();
  return { p, state };
}

// What a new start loads, as text, with its notice.
async function restart() {
  const q = await loadPage({ storage: new MemoryStorage() });
  const state = await q.loadState();
  return { q, text: JSON.stringify(state), state, notice: q.takeLoadNotice() };
}

// The stand-in engine: the next write transaction that puts or removes
// anything is aborted without an error once all its requests are made (as
// WebKit does when the disk fills), and `leave(ops)` chooses which of its
// requests ([kind, key, value]) stay in the store all the same.
async function failNextWrite(leave, skip = 0) {
  const db = await openPageDb(factory());
  const put = IDBObjectStore.prototype.put;
  const del = IDBObjectStore.prototype.delete;
  let armed = true;
  const ops = new Map();
  const passed = new Set();
  const note = (store, op) => {
    const tx = store.transaction;
    if (!armed) return;
    // The first `skip` write transactions commit as usual.
    if (passed.has(tx) || (passed.size < skip && !ops.has(tx))) {
      passed.add(tx);
      return;
    }
    if (!ops.has(tx)) {
      ops.set(tx, []);
      queueMicrotask(() => {
        armed = false;
        const left = leave(ops.get(tx));
        tx.abort();
        const apply = db.transaction('texts', 'readwrite');
        for (const [kind, key, value] of left) {
          if (kind === 'put') put.call(apply.objectStore('texts'), value, key);
          else del.call(apply.objectStore('texts'), key);
        }
      });
    }
    ops.get(tx).push(op);
  };
  vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function spied(value, key) {
    note(this, ['put', key, value]);
    return put.call(this, value, key);
  });
  vi.spyOn(IDBObjectStore.prototype, 'delete').mockImplementation(function spied(key) {
    note(this, ['delete', key]);
    return del.call(this, key);
  });
  return () => {
    vi.restoreAllMocks();
    db.close();
  };
}

// Which requests of the failed transaction the engine leaves behind.
const leftovers = [
  ['none', () => []],
  ['all of them', (ops) => ops],
  ['those after the first (committed one by one after a rollback)', (ops) => ops.slice(1)],
  ['the first half', (ops) => ops.slice(0, Math.ceil(ops.length / 2))],
  ['every other one', (ops) => ops.filter((_, i) => i % 2 === 0)],
  ['the removals only', (ops) => ops.filter(([kind]) => kind === 'delete')],
];

// Changes a save can carry, each from the same stored state: two records and
// a case.
const changes = [
  ['a seal', (p, s) => { s.records = [p.normalizeRecord(raw('REC_new', '새 기록')), ...s.records]; }],
  ['a delete and a case change', (p, s) => {
    s.records = s.records.slice(1);
    s.cases.CASE_1 = { ...s.cases.CASE_1, title: '바뀐 제목' };
  }],
  ['a restore over everything', (p, s) => {
    s.records = Array.from({ length: 6 }, (_, i) => p.normalizeRecord(raw(`REC_restored_${i}`, `복구 ${i}`)));
    s.cases = {};
    s.tab = 'cases';
  }],
  ['a wipe', null],
];

describe('a write the engine keeps part of', () => {
  const table = changes.flatMap(([what, change]) => leftovers.map(([left, leave]) => [what, left, change, leave]));
  test.each(table)('%s, leaving %s: the store holds the state before or the whole result', async (what, _, change, leave) => {
    const { p, state } = await startPage();
    state.records = [p.normalizeRecord(raw('REC_a', '첫 번째')), p.normalizeRecord(raw('REC_b', '두 번째'))];
    state.cases = { CASE_1: p.normalizeCase({ id: 'CASE_1', title: '민원 건', recordIds: ['REC_a'] }) };
    await p.saveState(state);
    const before = JSON.stringify(p.normalizeState(state));
    const next = JSON.parse(JSON.stringify(state));
    let after;
    if (change) {
      change(p, next);
      after = JSON.stringify(p.normalizeState(next));
    } else after = JSON.stringify({ ...p.defaultState(), tab: 'records' });

    const seen = [];
    p.setSaveFailureHandler((failure) => seen.push(p.saveFailureNotice(failure)));
    const undo = await failNextWrite(leave);
    const saved = change ? p.saveState(next) : p.wipeState();
    const outcome = await saved.then(() => 'stored', (err) => err);
    undo();
    if (outcome === 'stored') {
      // The engine kept it all after all: the page takes it as stored.
      expect(seen).toEqual([]);
      // After a wipe the store holds no state at all.
      expect(p.storedStateText() ?? JSON.stringify(p.defaultState())).toBe(after);
    } else {
      expect(outcome).toMatchObject({ name: 'SaveFailure', kind: 'full' });
      expect(seen).toHaveLength(1);
      expect(seen[0]).toContain(NOTHING_CHANGED);
      expect(p.storedStateText()).toBe(before);
    }
    const { text, notice } = await restart();
    expect(text).toBe(outcome === 'stored' ? after : before);
    // A failure the page reported is not reported again as a save cut short.
    expect(notice?.text ?? '').not.toContain('지난번 저장이 끝나지 않았어요');

    // Once there is room again, the next save stores it whole, and what the
    // failed one left goes.
    const r = await startPage();
    if (change) await r.p.saveState(next);
    else await r.p.wipeState();
    expect((await restart()).text).toBe(after);
    const keys = Object.keys(await dbValues()).filter((k) => k.startsWith(R) || k.startsWith(C));
    expect(keys).toHaveLength(change ? next.records.length + Object.keys(next.cases).length : 0);
  });

  // A seal's entries commit, then its layout's write fails.
  test.each(leftovers)('a seal whose layout write fails, leaving %s: the state before or the whole result, told once', async (_, leave) => {
    const { p, state } = await startPage();
    state.records = [p.normalizeRecord(raw('REC_a', '첫 번째'))];
    await p.saveState(state);
    const before = JSON.stringify(p.normalizeState(state));
    state.records = [p.normalizeRecord(raw('REC_new', '새 기록')), ...state.records];
    const after = JSON.stringify(p.normalizeState(state));
    const seen = [];
    p.setSaveFailureHandler((failure) => seen.push(p.saveFailureNotice(failure)));
    const undo = await failNextWrite(leave, 1);
    const outcome = await p.saveState(state).then(() => 'stored', (err) => err);
    undo();
    if (outcome !== 'stored') expect(seen).toEqual([expect.stringContaining(NOTHING_CHANGED)]);
    const { text, notice } = await restart();
    expect(text).toBe(outcome === 'stored' ? after : before);
    expect(notice?.text ?? '').not.toContain('가장 최근 데이터');
    expect(notice?.text ?? '').not.toContain('지난번 저장이 끝나지 않았어요');
  });

  test('a failure whose outcome cannot be read back says so, without "nothing changed"', async () => {
    const { p, state } = await startPage();
    state.records = [p.normalizeRecord(raw('REC_a'))];
    await p.saveState(state);
    const seen = [];
    p.setSaveFailureHandler((failure) => seen.push([failure.unchanged, p.saveFailureNotice(failure)]));
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw Object.assign(new Error('Unable to store record in object store'), { name: 'UnknownError' });
    });
    vi.spyOn(IDBObjectStore.prototype, 'getAll').mockImplementation(() => {
      throw Object.assign(new Error('disk I/O error'), { name: 'UnknownError' });
    });
    state.records = [p.normalizeRecord(raw('REC_b')), ...state.records];
    await expect(p.saveState(state)).rejects.toMatchObject({ kind: 'full', unchanged: false });
    expect(seen).toEqual([[false, p.STORE_FULL_UNKNOWN_NOTICE]]);
    expect(p.STORE_FULL_UNKNOWN_NOTICE).not.toContain(NOTHING_CHANGED);
  });

  test.each([
    ['an abort without an error', null, 'full'],
    ['UnknownError', 'UnknownError', 'full'],
    ['an I/O error naming the full disk', 'Error', 'full'],
    ['a closing connection', 'InvalidStateError', 'other'],
  ])('%s is told as %s', async (_, name, kind) => {
    const p = await loadPage();
    const err = name === null ? Object.assign(new Error('page store transaction aborted'), { name: 'TransactionAborted' })
      : Object.assign(new Error(name === 'Error' ? 'database or disk is full' : 'The database connection is closing.'), { name });
    if (name === 'UnknownError') err.message = 'Failed to delete record from object store';
    expect(p.writeFailureKind(err)).toBe(kind);
  });
});

describe('odd entries', () => {
  // Each: entries put beside a stored state of REC_a and REC_b (the layout
  // may be replaced), the ids a start then loads, and whether a recovery copy
  // and which notice are expected.
  const oddRecord = (id, extra) => JSON.stringify({ ...raw(id, '이상한 기록'), ...extra });
  const cases = [
    ['an id that begins with U+FFFF', (keys, held) => ({
      [`${R}\uffffREC_edge`]: oddRecord('\uffffREC_edge'),
      [LAYOUT]: layout(held, [...keys, '\uffffREC_edge']),
    }), ['REC_a', 'REC_b', '\uffffREC_edge'], null, null],
    ['two entries with one id', () => ({ [`${R}REC_a\u00002`]: oddRecord('REC_a') }), ['REC_a', 'REC_b'], 'duplicate', '같은 기록이'],
    ['a layout naming one record twice', (keys, held) => ({ [LAYOUT]: layout(held, [keys[0], ...keys]) }), ['REC_a', 'REC_b'], null, '저장 목록에 같은 기록이 두 번'],
    ['an entry no layout names', () => ({ [`${R}REC_stray`]: oddRecord('REC_stray') }), ['REC_a', 'REC_b', 'REC_stray'], null, '목록에 없던'],
    // Kept as its recovery copy only, not loaded as a blank record.
    ['an object that is no record', () => ({ [`${R}REC_note`]: JSON.stringify({ note: 'not a record', n: 1 }) }), ['REC_a', 'REC_b'], 'unreadable', '일부를 읽지 못했어요'],
    ['a record whose envelope is garbage', () => ({ [`${R}REC_g`]: oddRecord('REC_g', { integrity: 'garbage' }) }), ['REC_a', 'REC_b', 'REC_g'], 'rebuilt', '봉인 정보를 읽지 못해'],
    ['a record whose revisions are no list', () => ({ [`${R}REC_r`]: oddRecord('REC_r', { integrity: { revisions: {} } }) }), ['REC_a', 'REC_b', 'REC_r'], 'rebuilt', '봉인 정보를 읽지 못해'],
  ];
  // The newer layout, sealed, naming these record keys itself.
  function layout(held, recordKeys) {
    const { digest, pages, ...rest } = JSON.parse(held);
    return sealLayout(JSON.stringify({ ...rest, records: recordKeys }));
  }

  test.each(cases)('%s: loaded once, kept where its text changes, told, and its backup restores', async (_, odd, ids, copy, notice) => {
    await putDb({ [`${R}REC_a`]: JSON.stringify(raw('REC_a', '첫 번째')), [`${R}REC_b`]: JSON.stringify(raw('REC_b', '두 번째')) });
    // One save, so that a layout names them.
    const first = await startPage();
    expect(first.state.records).toHaveLength(2);
    await first.p.saveState(first.state);
    const stored = Object.keys(await dbValues()).filter((k) => k.startsWith(R)).map((k) => k.slice(R.length));
    const values = odd(stored, (await dbValues())[LAYOUT]);
    await putDb(values);

    const p = await loadPage({ storage: new MemoryStorage() });
    const loaded = await p.loadState();
    const loadedIds = loaded.records.map((r) => r.id);
    if (ids) expect(loadedIds).toEqual(ids);
    else expect(loadedIds).toHaveLength(3);
    expect(new Set(loadedIds).size).toBe(loadedIds.length);
    const held = await dbValues();
    const copies = Object.keys(held).filter((k) => k.startsWith(RECOVERY));
    const told = p.takeLoadNotice();
    if (copy) {
      const original = Object.entries(values).find(([k]) => k.startsWith(R))?.[1] ?? held[`${R}${stored[0]}`];
      expect(copies.map((k) => held[k])).toEqual([original]);
      expect(told.text).toContain(copies[0]);
    } else expect(copies).toEqual([]);
    if (notice) expect(told.text).toContain(notice);

    // Saved, backed up and restored: the page's own restore takes it.
    p.markStateLoaded();
    await p.saveState(loaded);
    const again = await restart();
    expect(again.text).toBe(JSON.stringify(loaded));
    expect(again.notice).toBeNull();
    const b = await loadPage({ extra: [() => import('../../src/backup/check.js')] });
    const check = await b.checkBackupText(JSON.stringify({ state: again.state }));
    expect(check.refused).toBeUndefined();
    expect(check.state.records.map((r) => r.id)).toEqual(loadedIds);
  });

  test('a wipe removes every record and case entry, named or not; recovery copies stay', async () => {
    const { p, state } = await startPage();
    state.records = [p.normalizeRecord(raw('REC_a'))];
    state.cases = { CASE_1: p.normalizeCase({ id: 'CASE_1', title: '건' }) };
    await p.saveState(state);
    await putDb({ [`${R}REC_stray`]: JSON.stringify(raw('REC_stray')), [`${C}CASE_stray`]: '{"title":"떠돌이"}', [RECOVERY]: 'kept' });
    const q = await loadPage({ storage: new MemoryStorage() });
    await q.loadState();
    q.markStateLoaded();
    await q.wipeState();
    const held = await dbValues();
    expect(Object.keys(held).filter((k) => k.startsWith(R) || k.startsWith(C))).toEqual([]);
    expect(held[RECOVERY]).toBe('kept');
    const { state: after } = await restart();
    expect(after.records).toEqual([]);
    expect(after.cases).toEqual({});
  });
});

describe('the first save after a start', () => {
  test('a re-verified check with the same verdict writes no record; a changed verdict does', async () => {
    const invoke = vi.fn(async (cmd) => {
      if (cmd === 'get_device_signer_info') return { fingerprint: 'fp', publicKey: 'pk', algorithm: 'host-ed25519-v1' };
      if (cmd === 'sign_integrity_payload') return { payloadSha256: 'ab'.repeat(32), signature: 'sig', signerFingerprint: 'fp', signerPublicKey: 'pk', algorithm: 'host-ed25519-v1' };
      if (cmd === 'verify_integrity_payload') return { valid: true, code: 'ok', signerFingerprint: 'fp' };
      throw new Error(`no ${cmd}`);
    });
    let p = await loadPage({ invoke });
    let state = await p.loadState();
    p.markStateLoaded();
    const sealed = [];
    for (const id of ['REC_1', 'REC_2', 'REC_3']) sealed.push(await p.createSealedRecord(raw(id)));
    state.records = sealed;
    await p.saveState(await p.reverifyState(state));
    const stored = await dbValues();

    // A new start: re-verified, then a tab switch and a seal.
    p = await loadPage({ invoke });
    state = await p.reverifyNormalizedState(await p.loadState());
    p.markStateLoaded();
    const puts = [];
    const put = IDBObjectStore.prototype.put;
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function spied(value, key) {
      puts.push(String(key));
      return put.call(this, value, key);
    });
    state.tab = 'cases';
    await p.saveState(state);
    expect(puts.filter((k) => k.startsWith(R))).toEqual([]);
    state.records = [await p.createSealedRecord(raw('REC_4')), ...state.records];
    await p.saveState(state);
    expect(puts.filter((k) => k.startsWith(R)).map((k) => k.split('\u0000')[0])).toEqual([`${R}REC_4`]);
    for (const [key, value] of Object.entries(stored)) if (key.startsWith(R)) expect((await dbValues())[key]).toBe(value);

    // The state in memory keeps its new checks; what a backup holds is it.
    expect(state.records[1].integrity.crypto.verifiedAt).not.toBe(JSON.parse(stored[Object.keys(stored).find((k) => k.startsWith(`${R}REC_1`))]).integrity.crypto.verifiedAt);

    // Another verdict is written.
    invoke.mockImplementation(async (cmd) => {
      if (cmd === 'get_device_signer_info') return { fingerprint: 'fp', publicKey: 'pk', algorithm: 'host-ed25519-v1' };
      if (cmd === 'verify_integrity_payload') return { valid: false, code: 'signature-invalid', signerFingerprint: 'fp' };
      throw new Error(`no ${cmd}`);
    });
    const q = await loadPage({ invoke });
    const verified = await q.reverifyNormalizedState(await q.loadState());
    q.markStateLoaded();
    puts.length = 0;
    await q.saveState(verified);
    expect(puts.filter((k) => k.startsWith(R))).toHaveLength(4);
    vi.restoreAllMocks();
    expect((await restart()).text).toBe(JSON.stringify(verified));
  });
});

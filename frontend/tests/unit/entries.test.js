// The state in IndexedDB entries: one per record and case and the layout;
// saves that write only what changed; the move from the one-text state; stored
// values that cannot be read; stores that cannot be read or written.
import { describe, expect, test, vi } from 'vitest';
import { IDBObjectStore } from 'fake-indexeddb';
import { MemoryStorage, loadPage, useFreshIndexedDb, openPageDb, pageDbTexts } from './support.js';

const STATE = 'hearthlog_state_v1';
const LAYOUT = 'hearthlog_layout_v1';
const SPARE = 'hearthlog_layout_v1_b';
const SAVE_MARK = '\u0000@';
const RECOVERY = 'hearthlog_state_recovery_v1';
const R = 'hearthlog_record_v1:';
const C = 'hearthlog_case_v1:';
const PAGE = 'hearthlog_page_v1:';

const raw = (id, summary = '복도에서 언쟁') => ({ id, ts: '2026-03-02T01:00:00.000Z', actor: { type: '학부모', name: '김민원' }, summary });

// A fresh page database for every test.
const factory = useFreshIndexedDb();

const openDb = () => openPageDb(factory());
// Every key and value the database holds.
const dbValues = () => pageDbTexts(factory());

async function putDb(values, remove = []) {
  const db = await openDb();
  await new Promise((resolve) => {
    const tx = db.transaction('texts', 'readwrite');
    for (const k of remove) tx.objectStore('texts').delete(k);
    for (const [k, v] of Object.entries(values)) tx.objectStore('texts').put(v, k);
    tx.oncomplete = resolve;
  });
  db.close();
}

// A page whose state was saved once by the one-text layout: its stored text
// is JSON.stringify(normalizeState(…)) of two records and a case.
async function oneTextState() {
  const p = await loadPage();
  const state = p.normalizeState({
    tab: 'cases',
    selectedCaseId: 'CASE_1',
    records: [raw('REC_b', '두 번째'), raw('REC_a', '첫 번째')],
    cases: { CASE_1: { title: '민원 건', recordIds: ['REC_a'] }, 7: { title: '숫자 키' } },
  });
  return JSON.stringify(state);
}

async function startPage() {
  const p = await loadPage({ storage: new MemoryStorage() });
  const state = await p.loadState();
  p.markStateLoaded();
  return { p, state };
}

// The keys each committed write put, in order (spied on the object store).
function watchPuts() {
  const writes = [];
  const put = IDBObjectStore.prototype.put;
  vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function spied(value, key) {
    writes.push(String(key));
    return put.call(this, value, key);
  });
  return writes;
}

describe('the layout', () => {
  test('one entry per record under its id, one per case, the layout; a seal or a tab switch writes only what changed', async () => {
    const { p, state } = await startPage();
    state.records = [p.normalizeRecord(raw('REC_1')), p.normalizeRecord(raw('REC_2'))];
    state.cases = { CASE_1: p.normalizeCase({ id: 'CASE_1', title: '건', recordIds: ['REC_1'] }) };
    await p.saveState(state);
    let held = await dbValues();
    const keys = Object.keys(held).sort();
    // The first save fills both layout slots; pages hold the records' order.
    const noPages = (list) => list.filter((k) => !k.startsWith(PAGE)).map((k) => k.split(SAVE_MARK)[0]);
    const order = (texts, slot) => JSON.parse(texts[slot]).pages.flatMap((k) => JSON.parse(texts[`${PAGE}${k}`]));
    expect(noPages(keys)).toEqual([`${C}CASE_1`, LAYOUT, SPARE, `${R}REC_1`, `${R}REC_2`]);
    expect(order(held, LAYOUT)).toEqual(keys.filter((k) => k.startsWith(R)).map((k) => k.slice(R.length)));
    const key1 = keys.find((k) => k.startsWith(`${R}REC_1`));
    expect(JSON.parse(held[key1])).toEqual(p.normalizeRecord(state.records[0]));
    expect(JSON.parse(held[LAYOUT])).toMatchObject({ v: 10, tab: 'records', selectedCaseId: null, cases: ['CASE_1'] });

    // Each later save puts its layout into the other slot; a text already
    // stored keeps its entry.
    const writes = watchPuts();
    state.records = [p.normalizeRecord(raw('REC_3')), ...state.records];
    await p.saveState(state);
    expect(noPages(writes)).toEqual([`${R}REC_3`, SPARE]);
    expect(writes.filter((k) => k.startsWith(PAGE)).length).toBeLessThanOrEqual(2);
    writes.length = 0;
    state.tab = 'cases';
    await p.saveState(state);
    expect(writes).toEqual([LAYOUT]);
    writes.length = 0;
    // A deleted record's entry goes once the layout without it is stored; a
    // page stays while the other slot names it.
    state.records = state.records.filter((r) => r.id !== 'REC_2');
    await p.saveState(state);
    expect(noPages(writes)).toEqual([SPARE]);
    held = await dbValues();
    expect(noPages(Object.keys(held)).sort()).toEqual([`${C}CASE_1`, LAYOUT, SPARE, `${R}REC_1`, `${R}REC_3`]);
    for (const slot of [LAYOUT, SPARE]) expect(JSON.parse(held[slot]).pages.every((k) => `${PAGE}${k}` in held)).toBe(true);
    expect(order(held, SPARE).map((k) => k.split(SAVE_MARK)[0])).toEqual(['REC_3', 'REC_1']);
    expect(held[key1]).toBeDefined();

    // What a new start reads equals what was saved.
    const q = await loadPage({ storage: new MemoryStorage() });
    expect(JSON.stringify(await q.loadState())).toBe(JSON.stringify(p.normalizeState(state)));
    expect(q.takeLoadNotice()).toBeNull();
  });
});

describe('the move from the one-text state', () => {
  test('loads byte for byte what the text gave; the text goes only after the entries read back equal', async () => {
    const text = await oneTextState();
    await putDb({ [STATE]: text });
    const order = [];
    const del = IDBObjectStore.prototype.delete;
    const get = IDBObjectStore.prototype.get;
    vi.spyOn(IDBObjectStore.prototype, 'get').mockImplementation(function spied(key) {
      if (String(key).startsWith(R)) order.push('read back');
      return get.call(this, key);
    });
    vi.spyOn(IDBObjectStore.prototype, 'delete').mockImplementation(function spied(key) {
      if (key === STATE) order.push('remove the text');
      return del.call(this, key);
    });
    const p = await loadPage({ storage: new MemoryStorage() });
    const loaded = await p.loadState();
    vi.restoreAllMocks();
    expect(JSON.stringify(loaded)).toBe(text);
    expect(order.indexOf('read back')).toBeGreaterThanOrEqual(0);
    expect(order.lastIndexOf('read back')).toBeLessThan(order.indexOf('remove the text'));
    const held = await dbValues();
    expect(held[STATE]).toBeUndefined();
    expect(p.storedStateText()).toBe(text);
    expect(p.takeLoadNotice()).toBeNull();
    const q = await loadPage({ storage: new MemoryStorage() });
    expect(JSON.stringify(await q.loadState())).toBe(text);
  });

  test('from local storage (the oldest layout) all the way into entries', async () => {
    const text = await oneTextState();
    const storage = new MemoryStorage({ [STATE]: text, hearthlog_seed_disabled_v1: '1' });
    const p = await loadPage({ storage });
    expect(JSON.stringify(await p.loadState())).toBe(text);
    expect(storage.getItem(STATE)).toBeNull();
    const held = await dbValues();
    expect(held[STATE]).toBeUndefined();
    expect(held[`${R}REC_a`]).toBeDefined();
  });

  test.each([
    ['the write of the entries fails', 'write'],
    ['the removal of the text fails', 'remove'],
  ])('interrupted (%s): nothing is lost and the next start finishes the move', async (_, where) => {
    const text = await oneTextState();
    await putDb({ [STATE]: text });
    if (where === 'write') {
      const put = IDBObjectStore.prototype.put;
      vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function spied(value, key) {
        if (String(key).startsWith(C)) throw Object.assign(new Error('the page ended'), { name: 'UnknownError' });
        return put.call(this, value, key);
      });
    } else {
      vi.spyOn(IDBObjectStore.prototype, 'delete').mockImplementation(() => {
        throw Object.assign(new Error('the page ended'), { name: 'UnknownError' });
      });
    }
    const p = await loadPage({ storage: new MemoryStorage() });
    // The state still loads from the text, which stays where it is.
    expect(JSON.stringify(await p.loadState())).toBe(text);
    if (where === 'write') expect(await dbValues()).toEqual({ [STATE]: text });
    else expect((await dbValues())[STATE]).toBe(text);
    vi.restoreAllMocks();
    const q = await loadPage({ storage: new MemoryStorage() });
    expect(JSON.stringify(await q.loadState())).toBe(text);
    expect(q.takeLoadNotice()).toBeNull();
    const held = await dbValues();
    expect(held[STATE]).toBeUndefined();
    expect(Object.keys(held).filter((k) => k.startsWith(RECOVERY))).toEqual([]);
  });

  test('both layouts, the entries newer (saved after a move whose removal failed): the entries load, the text is kept for recovery', async () => {
    const text = await oneTextState();
    await putDb({ [STATE]: text });
    const p = await loadPage({ storage: new MemoryStorage() });
    const state = await p.loadState();
    p.markStateLoaded();
    state.records = [p.normalizeRecord(raw('REC_new', '나중 기록')), ...state.records];
    await p.saveState(state);
    await putDb({ [STATE]: text });

    const q = await loadPage({ storage: new MemoryStorage() });
    const loaded = await q.loadState();
    expect(loaded.records.map((r) => r.id)).toEqual(['REC_new', 'REC_b', 'REC_a']);
    const held = await dbValues();
    expect(held[STATE]).toBeUndefined();
    expect(held[RECOVERY]).toBe(text);
    expect(q.takeLoadNotice()).toEqual({ key: RECOVERY, text: q.bothLayoutsNoticeText(RECOVERY) });
  });

  test('both layouts, the text newer (written by an older version after the move): the text loads, the entries are kept for recovery', async () => {
    const text = await oneTextState();
    await putDb({ [STATE]: text });
    const p = await loadPage({ storage: new MemoryStorage() });
    await p.loadState();
    const entriesText = p.storedStateText();
    const later = JSON.stringify({ ...JSON.parse(text), records: [JSON.parse(text).records[1]], cases: {} });
    await putDb({ [STATE]: later });

    const q = await loadPage({ storage: new MemoryStorage() });
    const loaded = await q.loadState();
    expect(JSON.stringify(loaded)).toBe(later);
    const held = await dbValues();
    expect(held[RECOVERY]).toBe(entriesText);
    expect(held[STATE]).toBeUndefined();
    expect(Object.keys(held).filter((k) => k.startsWith(R) || k.startsWith(C))).toEqual([`${R}REC_a`]);
    expect(q.takeLoadNotice().text).toBe(q.bothLayoutsNoticeText(RECOVERY));
  });
});

test('a session whose move did not happen saves the one text as before, and the next start moves it', async () => {
  const text = await oneTextState();
  await putDb({ [STATE]: text });
  const put = IDBObjectStore.prototype.put;
  vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function spied(value, key) {
    if (String(key).startsWith(R)) throw Object.assign(new Error('Unable to store record in object store'), { name: 'UnknownError' });
    return put.call(this, value, key);
  });
  const p = await loadPage({ storage: new MemoryStorage() });
  const state = await p.loadState();
  p.markStateLoaded();
  state.tab = 'records';
  await p.saveState(state);
  vi.restoreAllMocks();
  const held = await dbValues();
  expect(Object.keys(held)).toEqual([STATE]);
  expect(JSON.parse(held[STATE]).tab).toBe('records');
  const q = await loadPage({ storage: new MemoryStorage() });
  expect(JSON.stringify(await q.loadState())).toBe(held[STATE]);
  expect((await dbValues())[STATE]).toBeUndefined();
});

describe('stored values that cannot be read', () => {
  // [where, value]: each is kept as it is under a recovery key, the user told,
  // the rest loads, and the next save keeps the copy.
  const hostile = [42, { records: [raw('REC_hidden')] }, '{"records":[{"id":"a"'];
  const places = [
    ['the one-text state', STATE, false],
    ['a record entry', `${R}REC_a`, true],
    ['a case entry', `${C}CASE_1`, true],
    ['the layout', LAYOUT, true],
  ];
  const table = places.flatMap(([name, key, partial]) => hostile.map((value) => [name, JSON.stringify(value).slice(0, 20), key, value, partial]));

  test.each(table)('%s holding %s', async (name, _, key, value, partial) => {
    // Entries for the rest, as a save made them.
    const text = await oneTextState();
    await putDb({ [STATE]: text });
    const first = await loadPage({ storage: new MemoryStorage() });
    await first.loadState();
    await putDb({ [key]: value });

    const p = await loadPage({ storage: new MemoryStorage() });
    const loaded = await p.loadState();
    const held = await dbValues();
    const spare = Object.keys(held).find((k) => k.startsWith(RECOVERY));
    expect(held[spare]).toEqual(value);
    const notice = p.takeLoadNotice();
    expect(notice.key).toBe(spare);
    expect(notice.text).toContain(spare);
    expect(notice.text).toContain(partial ? '일부를 읽지 못했어요' : '저장된 데이터를 읽지 못했어요');
    const ids = loaded.records.map((r) => r.id);
    // With one layout slot damaged the other gives the order and the tab.
    if (key === `${R}REC_a`) expect(ids).toEqual(['REC_b']);
    else expect(ids).toEqual(['REC_b', 'REC_a']);
    if (key === `${C}CASE_1`) expect(Object.keys(loaded.cases)).toEqual(['7']);
    else expect(Object.keys(loaded.cases).sort()).toEqual(['7', 'CASE_1']);
    if (key === LAYOUT) expect(loaded.tab).toBe('cases');

    p.markStateLoaded();
    await p.saveState(loaded);
    const after = await dbValues();
    expect(after[spare]).toEqual(value);
    if (key === LAYOUT || key === STATE) expect(typeof after[LAYOUT]).toBe('string');
    else expect(after[key]).toBeUndefined();
    const q = await loadPage({ storage: new MemoryStorage() });
    expect(JSON.stringify(await q.loadState())).toBe(JSON.stringify(loaded));
    expect(q.takeLoadNotice()).toBeNull();
  });

  test('an entry the layout names but the store lacks: the rest loads and the user is told', async () => {
    const text = await oneTextState();
    await putDb({ [STATE]: text });
    await (await loadPage({ storage: new MemoryStorage() })).loadState();
    await putDb({}, [`${R}REC_b`]);
    const p = await loadPage({ storage: new MemoryStorage() });
    expect((await p.loadState()).records.map((r) => r.id)).toEqual(['REC_a']);
    expect(p.takeLoadNotice()).toEqual({ key: null, text: p.missingEntriesNoticeText(1) });
  });

  test('when the copy cannot be written, nothing is saved over the entry', async () => {
    const text = await oneTextState();
    await putDb({ [STATE]: text });
    await (await loadPage({ storage: new MemoryStorage() })).loadState();
    await putDb({ [`${R}REC_a`]: 42 });
    const put = IDBObjectStore.prototype.put;
    let failing = true;
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function spied(value, key) {
      if (failing) throw Object.assign(new Error('disk full'), { name: 'QuotaExceededError' });
      return put.call(this, value, key);
    });
    const p = await loadPage({ storage: new MemoryStorage() });
    const loaded = await p.loadState();
    expect(p.takeLoadNotice()).toEqual({ key: null, text: p.recoveryNoticeText(null, true) });
    p.markStateLoaded();
    await expect(p.saveState(loaded)).rejects.toMatchObject({ name: 'SaveFailure', kind: 'full' });
    expect((await dbValues())[`${R}REC_a`]).toBe(42);
    failing = false;
    expect(await p.saveState(loaded)).toBe(true);
    const held = await dbValues();
    expect(held[RECOVERY]).toBe(42);
    expect(held[`${R}REC_a`]).toBeUndefined();
  });
});

describe('a store that cannot be read', () => {
  test.each([
    ['cannot be opened', () => vi.spyOn(factory(), 'open').mockImplementation(() => { throw Object.assign(new Error('broken file'), { name: 'UnknownError' }); })],
    ['fails on reading', () => vi.spyOn(IDBObjectStore.prototype, 'getAll').mockImplementation(() => { throw Object.assign(new Error('load failed UnknownError'), { name: 'UnknownError' }); })],
  ])('a store that %s: the user is told, and nothing is written over it all session', async (_, breakIt) => {
    const text = await oneTextState();
    await putDb({ [STATE]: text });
    await (await loadPage({ storage: new MemoryStorage() })).loadState();
    const before = await dbValues();
    breakIt();
    const p = await loadPage({ storage: new MemoryStorage() });
    await expect(p.loadState()).rejects.toThrow();
    expect(await p.preserveStoredState()).toBeNull();
    expect(p.takeLoadNotice()).toEqual({ key: null, text: p.STORE_UNREADABLE_NOTICE });
    p.markStateLoaded();
    const seen = [];
    p.setSaveFailureHandler((failure) => seen.push(p.saveFailureNotice(failure)));
    vi.restoreAllMocks();
    // Even once the store answers again, this session writes nothing.
    await expect(p.saveState(p.defaultState())).rejects.toMatchObject({ name: 'SaveFailure', kind: 'unreadable' });
    await expect(p.wipeState()).rejects.toMatchObject({ kind: 'unreadable' });
    expect(seen).toEqual([p.STORE_UNREADABLE_NOTICE, p.STORE_UNREADABLE_NOTICE]);
    expect(await dbValues()).toEqual(before);
  });

  test('an empty store whose first read failed once may be saved to', async () => {
    const p = await loadPage({ storage: new MemoryStorage() });
    expect(await p.preserveStoredState()).toBeNull();
    expect(p.takeLoadNotice()).toBeNull();
    p.markStateLoaded();
    expect(await p.saveState(p.defaultState())).toBe(true);
  });
});

describe('a write that fails', () => {
  test.each([
    ['QuotaExceededError', 'quota', 'full', 'STORE_FULL_NOTICE'],
    ['UnknownError', 'Unable to store record in object store', 'full', 'STORE_FULL_NOTICE'],
    ['DataError', 'The serialized keys and/or value are too large (size=593827068 bytes, max=133169152 bytes).', 'too-large', 'STORE_TOO_LARGE_NOTICE'],
    ['InvalidStateError', 'The database connection is closing.', 'other', 'STORE_WRITE_FAILED_NOTICE'],
  ])('%s: told in words, nothing changed in the store', async (name, message, kind, notice) => {
    const { p, state } = await startPage();
    state.records = [p.normalizeRecord(raw('REC_kept'))];
    await p.saveState(state);
    const before = await dbValues();
    const seen = [];
    p.setSaveFailureHandler((failure) => seen.push([failure.kind, p.saveFailureNotice(failure), p.storedStateSnapshot().records.map((r) => r.id)]));
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw Object.assign(new Error(message), { name });
    });
    state.records = [p.normalizeRecord(raw('REC_lost')), ...state.records];
    await expect(p.saveState(state)).rejects.toMatchObject({ name: 'SaveFailure', kind, full: kind === 'full' });
    expect(seen).toEqual([[kind, p[notice], ['REC_kept']]]);
    expect(await dbValues()).toEqual(before);
    expect(p[notice]).toMatch(/아무것도 바뀌지 않았어요/);
  });
});

// The page store in IndexedDB: the move from local storage, writes that settle
// once committed, and saves that fail without leaving anything half done.
import { describe, expect, test, vi } from 'vitest';
import { IDBObjectStore } from 'fake-indexeddb';
import { MemoryStorage, entriesStateText, loadPage, useFreshIndexedDb, pageDbTexts } from './support.js';

const STATE = 'hearthlog_state_v1';
const SEED = 'hearthlog_seed_disabled_v1';
const RECOVERY = 'hearthlog_state_recovery_v1';
const FINGERPRINT = 'hearthlog_device_signer_fingerprint_v1';

const record = (id, summary = '복도에서 언쟁') => ({ id, ts: '2026-03-02T01:00:00.000Z', actor: { type: '학부모', name: '김민원' }, summary });
const stateText = (...ids) => JSON.stringify({ v: 10, tab: 'records', selectedCaseId: null, records: ids.map((id) => record(id)), cases: {} });

// A fresh page database for every test.
const factory = useFreshIndexedDb();

// What the database holds, read through a connection of its own.
const dbTexts = () => pageDbTexts(factory());

const ENTRY = /^hearthlog_(record|case|page)_v1:|^hearthlog_layout_v1(_b)?$|^hearthlog_moved_from_v1$/;

// The state the entries hold as one text (as the one-text layout held it),
// or the one text itself while it is still there; null when neither is.
const heldStateOf = (texts) => (texts[STATE] !== undefined ? texts[STATE] : entriesStateText(texts));

const heldState = async () => heldStateOf(await dbTexts());

// What the database holds beside the state's entries.
async function otherTexts() {
  const texts = await dbTexts();
  return Object.fromEntries(Object.entries(texts).filter(([k]) => !ENTRY.test(k) && k !== STATE));
}

async function seedDb(texts) {
  const db = await new Promise((resolve) => {
    const r = factory().open('hearthlog', 1);
    r.onupgradeneeded = () => r.result.createObjectStore('texts');
    r.onsuccess = () => resolve(r.result);
  });
  await new Promise((resolve) => {
    const tx = db.transaction('texts', 'readwrite');
    for (const [k, v] of Object.entries(texts)) tx.objectStore('texts').put(v, k);
    tx.oncomplete = resolve;
  });
  db.close();
}

describe('the move from local storage', () => {
  test('every stored text moves; the signer cache stays; a second start finds the same', async () => {
    const text = stateText('REC_a', 'REC_b');
    const storage = new MemoryStorage({ [STATE]: text, [SEED]: '1', [RECOVERY]: 'junk', [`${RECOVERY}_5`]: 'old junk', [FINGERPRINT]: 'fp' });
    let p = await loadPage({ storage });
    const loaded = await p.loadState();
    expect(loaded.records.map((r) => r.id)).toEqual(['REC_a', 'REC_b']);
    expect(await heldState()).toBe(text);
    expect(await otherTexts()).toEqual({ [SEED]: '1', [RECOVERY]: 'junk', [`${RECOVERY}_5`]: 'old junk' });
    expect([...storage.map.keys()]).toEqual([FINGERPRINT]);
    expect(p.takeLoadNotice()).toBeNull();

    p = await loadPage({ storage });
    expect((await p.loadState()).records).toHaveLength(2);
    expect(await heldState()).toBe(text);
  });

  test('a move cut short after the write (the old copy still there) finishes without a second copy', async () => {
    const text = stateText('REC_a');
    await seedDb({ [STATE]: text });
    const storage = new MemoryStorage({ [STATE]: text });
    const p = await loadPage({ storage });
    expect((await p.loadState()).records).toHaveLength(1);
    expect(storage.getItem(STATE)).toBeNull();
    expect(await heldState()).toBe(text);
    expect(await otherTexts()).toEqual({});
    expect(p.takeLoadNotice()).toBeNull();
  });

  test('an old copy that differs from the stored state is kept under a recovery key, and the user told', async () => {
    const kept = stateText('REC_new');
    const old = stateText('REC_old');
    await seedDb({ [STATE]: kept, [RECOVERY]: 'earlier junk' });
    const storage = new MemoryStorage({ [STATE]: old });
    const p = await loadPage({ storage });
    expect((await p.loadState()).records.map((r) => r.id)).toEqual(['REC_new']);
    const texts = await dbTexts();
    const spare = Object.keys(texts).find((k) => k.startsWith(`${RECOVERY}_`));
    expect(texts[spare]).toBe(old);
    expect(texts[RECOVERY]).toBe('earlier junk');
    expect(storage.getItem(STATE)).toBeNull();
    expect(p.takeLoadNotice()).toEqual({ key: spare, text: p.setAsideNoticeText(spare) });
  });

  test('when the database cannot be written, the old copy stays where it is', async () => {
    const text = stateText('REC_a');
    const storage = new MemoryStorage({ [STATE]: text });
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw Object.assign(new Error('disk gone'), { name: 'UnknownError' });
    });
    const p = await loadPage({ storage });
    await expect(p.loadState()).rejects.toThrow('disk gone');
    expect(storage.getItem(STATE)).toBe(text);
    vi.restoreAllMocks();
    expect((await p.loadState()).records).toHaveLength(1);
    expect(storage.getItem(STATE)).toBeNull();
  });
});

describe('saving', () => {
  async function loaded(storage = new MemoryStorage()) {
    const p = await loadPage({ storage });
    const state = await p.loadState();
    p.markStateLoaded();
    return { p, state };
  }

  test('a save settles once committed; saves in a row keep their order and each settles', async () => {
    const { p, state } = await loaded();
    const ids = [];
    const saves = [];
    for (const id of ['REC_1', 'REC_2', 'REC_3']) {
      state.records = [p.normalizeRecord(record(id)), ...state.records];
      ids.unshift(id);
      saves.push(p.saveState(state));
    }
    expect(await Promise.all(saves)).toEqual([true, true, true]);
    expect(JSON.parse(await heldState()).records.map((r) => r.id)).toEqual(ids);
  });

  test('a wipe and a save after it land in order', async () => {
    const { p, state } = await loaded();
    state.records = [p.normalizeRecord(record('REC_1'))];
    await p.saveState(state);
    const wipe = p.wipeState();
    const again = p.saveState(state);
    await Promise.all([wipe, again]);
    expect(JSON.parse(await heldState()).records.map((r) => r.id)).toEqual(['REC_1']);
    expect(await otherTexts()).toEqual({});
    // Once every entry is gone, so are the layouts that marked them wiped.
    expect(await p.wipeState()).toBe(true);
    expect(await dbTexts()).toEqual({ [SEED]: '1' });
  });

  test('a full store: the save and those waiting on it fail as full, the handler sees the stored state', async () => {
    const { p, state } = await loaded();
    state.records = [p.normalizeRecord(record('REC_kept'))];
    await p.saveState(state);
    const seen = [];
    p.setSaveFailureHandler((failure) => seen.push([failure.full, p.storedStateSnapshot().records.map((r) => r.id)]));
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw Object.assign(new Error('quota'), { name: 'QuotaExceededError' });
    });
    state.records = [p.normalizeRecord(record('REC_lost')), ...state.records];
    const first = p.saveState(state);
    const second = p.saveState(state);
    const results = await Promise.allSettled([first, second]);
    expect(results.map((r) => [r.status, r.reason?.name, r.reason?.full])).toEqual([
      ['rejected', 'SaveFailure', true], ['rejected', 'SaveFailure', true],
    ]);
    expect(seen).toEqual([[true, ['REC_kept']]]);
    expect(JSON.parse(await heldState()).records.map((r) => r.id)).toEqual(['REC_kept']);
    vi.restoreAllMocks();
    expect(await p.saveState(state)).toBe(true);
    expect(p.storedStateSnapshot().records.map((r) => r.id)).toEqual(['REC_lost', 'REC_kept']);
  });

  test('a state JSON cannot hold is refused whole and reported', async () => {
    const { p, state } = await loaded();
    await p.saveState(state);
    const before = await dbTexts();
    const seen = [];
    p.setSaveFailureHandler((failure) => seen.push(failure.full));
    let deep = 1;
    for (let i = 0; i < 100000; i += 1) deep = { a: deep };
    state.cases = { C1: { title: '깊은 값', scoreByRecordId: deep } };
    await expect(p.saveState(state)).rejects.toMatchObject({ name: 'SaveFailure', full: false });
    expect(seen).toEqual([false]);
    expect(await dbTexts()).toEqual(before);
  });
});

// The records' order kept in pages: over thousands of records, seals, deletes,
// amendments, undos and restores in a row write only the pages around each
// change, and every start reads back exactly what was saved.
import { expect, test, vi } from 'vitest';
import { IDBObjectStore } from 'fake-indexeddb';
import { MemoryStorage, loadPage, pageDbTexts, useFreshIndexedDb } from './support.js';

const R = 'hearthlog_record_v1:';
const PAGE = 'hearthlog_page_v1:';
const SLOTS = ['hearthlog_layout_v1', 'hearthlog_layout_v1_b'];

const factory = useFreshIndexedDb();
const dbValues = () => pageDbTexts(factory());

const raw = (id, summary) => ({ id, ts: '2026-03-02T01:00:00.000Z', actor: { type: '학생', name: '이학생' }, summary });

async function start() {
  const p = await loadPage({ storage: new MemoryStorage() });
  const state = await p.loadState();
  const notice = p.takeLoadNotice();
  p.markStateLoaded();
  return { p, state, notice };
}

// A small generator of its own, so every run makes the same changes.
function numbers(seed) {
  let x = seed;
  return (n) => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x % n;
  };
}

test('changes in a row at 3,000 records: each save writes what changed, each start reads what was saved', async () => {
  let { p, state } = await start();
  state.records = Array.from({ length: 3000 }, (_, i) => p.normalizeRecord(raw(`REC_${i}`, `기록 ${i}`)));
  await p.saveState(state);
  const pick = numbers(7);
  const puts = [];
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function counted(value, key) {
    puts.push(String(key));
    return put.call(this, value, key);
  };
  let removed = null;
  let made = 0;
  const changes = {
    seal: (s) => { s.records = [p.normalizeRecord(raw(`REC_new_${made += 1}`, '새 기록')), ...s.records]; },
    delete: (s) => {
      const at = pick(s.records.length);
      removed = { at, record: s.records[at] };
      s.records = s.records.filter((_, i) => i !== at);
    },
    undo: (s) => {
      if (!removed) return;
      s.records = [...s.records.slice(0, removed.at), removed.record, ...s.records.slice(removed.at)];
      removed = null;
    },
    amend: (s) => {
      const at = pick(s.records.length);
      s.records = s.records.map((r, i) => (i === at ? p.normalizeRecord(raw(r.id, `정정 ${made += 1}`)) : r));
    },
    tab: (s) => { s.tab = s.tab === 'cases' ? 'records' : 'cases'; },
  };
  const kinds = Object.keys(changes);
  try {
    for (let round = 0; round < 40; round += 1) {
      const kind = kinds[pick(kinds.length)];
      changes[kind](state);
      puts.length = 0;
      await p.saveState(state);
      // A seal, a delete or an amendment writes its record and a page or two.
      expect(puts.filter((k) => k.startsWith(PAGE)).length, kind).toBeLessThanOrEqual(kind === 'tab' ? 0 : 3);
      expect(puts.filter((k) => k.startsWith(R)).length, kind).toBeLessThanOrEqual(1);
      if (round % 8 === 7) {
        const again = await start();
        expect(JSON.stringify(again.state), `after ${kind}`).toBe(JSON.stringify(p.normalizeState(state)));
        expect(again.notice).toBeNull();
        ({ p, state } = again);
      }
    }
    // A restore over all of it, then a seal.
    state.records = Array.from({ length: 2000 }, (_, i) => p.normalizeRecord(raw(`REC_restored_${i}`, `복구 ${i}`)));
    await p.saveState(state);
    changes.seal(state);
    await p.saveState(state);
  } finally {
    IDBObjectStore.prototype.put = put;
  }
  changes.tab(state);
  await p.saveState(state);
  changes.tab(state);
  await p.saveState(state);
  // Replaced entries go after the save, a part at a time.
  await vi.waitFor(async () => {
    expect(Object.keys(await dbValues()).filter((k) => k.startsWith(R))).toHaveLength(state.records.length);
  }, { timeout: 20000, interval: 50 });
  const after = await start();
  expect(JSON.stringify(after.state)).toBe(JSON.stringify(p.normalizeState(state)));
  const held = await dbValues();
  for (const slot of SLOTS) expect(JSON.parse(held[slot]).pages.every((k) => `${PAGE}${k}` in held)).toBe(true);

  // The newer layout lost: the older one's pages still give the order.
  const [newer] = [...SLOTS].sort((a, b) => JSON.parse(held[b]).save - JSON.parse(held[a]).save);
  const { openPageDb } = await import('./support.js');
  const db = await openPageDb(factory());
  await new Promise((resolve) => {
    const tx = db.transaction('texts', 'readwrite');
    tx.objectStore('texts').put(42, newer);
    tx.oncomplete = resolve;
  });
  db.close();
  const damaged = await start();
  expect(JSON.stringify(damaged.state.records)).toBe(JSON.stringify(after.state.records));
}, 120000);

// Test support: a storage double and fresh copies of the page modules for a
// plain browser or for the desktop host (whose bridge the test supplies).
import { afterEach, beforeEach, vi } from 'vitest';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';

// Gives every test of the calling file a fresh fake IndexedDB as the page's
// `indexedDB`, removed (with every spy) after it. Returns the current test's
// factory.
export function useFreshIndexedDb() {
  let factory = null;
  beforeEach(() => {
    factory = new IDBFactory();
    globalThis.indexedDB = factory;
    globalThis.IDBKeyRange = IDBKeyRange;
  });
  afterEach(() => {
    delete globalThis.indexedDB;
    delete globalThis.IDBKeyRange;
    vi.restoreAllMocks();
  });
  return () => factory;
}

export class MemoryStorage {
  constructor(entries = {}) {
    this.map = new Map(Object.entries(entries));
    this.failWrites = false;
  }
  get length() { return this.map.size; }
  key(i) { return [...this.map.keys()][i] ?? null; }
  getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) {
    if (this.failWrites) {
      const err = new Error('QuotaExceededError: the storage is full');
      err.name = 'QuotaExceededError';
      throw err;
    }
    this.map.set(k, String(v));
  }
  removeItem(k) { this.map.delete(k); }
  clear() { this.map.clear(); }
}

// Loads state, seal and integrity anew. `invoke`, when given, is the host's
// bridge function (cmd, args, options) -> Promise. The page's functions read the
// window and the storage when they run, so each returned function puts this
// page's globals back in place first. `extra`: loaders of further modules
// (() => import(...)) whose exports join the page's.
export async function loadPage({ invoke, storage = new MemoryStorage(), extra = [] } = {}) {
  const win = invoke ? { __HEARTHLOG_HOST__: true, __HEARTHLOG_IPC__: { invoke } } : undefined;
  const activate = () => {
    globalThis.localStorage = storage;
    if (win) globalThis.window = win;
    else delete globalThis.window;
  };
  vi.resetModules();
  await import('./host_setup.js');
  activate();
  const modules = [
    await import('../../src/core/util.js'),
    await import('../../src/core/persistence.js'),
    await import('../../src/core/shape.js'),
    await import('../../src/core/storenotices.js'),
    await import('../../src/core/native.js'),
    await import('../../src/core/store.js'),
    await import('../../src/core/parties.js'),
    await import('../../src/core/seal.js'),
    await import('../../src/core/integrity.js'),
  ];
  for (const load of extra) modules.push(await load());
  const page = { storage, activate };
  for (const mod of modules) {
    for (const [name, value] of Object.entries(mod)) {
      page[name] = typeof value === 'function' ? (...args) => { activate(); return value(...args); } : value;
    }
  }
  return page;
}

// The page's database in a fake IndexedDB `factory`, opened through a
// connection of the test's own.
export function openPageDb(factory) {
  return new Promise((resolve, reject) => {
    const r = factory.open('hearthlog', 1);
    r.onupgradeneeded = () => r.result.createObjectStore('texts');
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

// Every key and value the page's database holds.
export async function pageDbTexts(factory) {
  const db = await openPageDb(factory);
  const out = {};
  await new Promise((resolve, reject) => {
    const tx = db.transaction('texts', 'readonly');
    const cursor = tx.objectStore('texts').openCursor();
    cursor.onsuccess = () => {
      const c = cursor.result;
      if (!c) return;
      out[c.key] = c.value;
      c.continue();
    };
    tx.oncomplete = resolve;
    tx.onerror = () => reject(tx.error);
  });
  db.close();
  return out;
}

// The state that the entries among `texts` (key → value, as pageDbTexts gives
// them) hold, as one text: the newest layout whose entries are all there, as
// a start reads it. null without a layout.
export function entriesStateText(texts) {
  const page = (k) => {
    const list = typeof texts[`hearthlog_page_v1:${k}`] === 'string' ? JSON.parse(texts[`hearthlog_page_v1:${k}`]) : null;
    return Array.isArray(list) ? list : null;
  };
  const layouts = ['hearthlog_layout_v1', 'hearthlog_layout_v1_b']
    .filter((k) => typeof texts[k] === 'string').map((k) => JSON.parse(texts[k]))
    .map((l) => ({
      ...l,
      caseEntries: l.caseEntries || l.cases,
      whole: !l.pages || l.pages.every((p) => page(p)),
      records: l.pages ? l.pages.flatMap((p) => page(p) || []) : l.records,
    }))
    .sort((a, b) => (b.save || 0) - (a.save || 0));
  const whole = (l) => l.whole && l.records.every((k) => `hearthlog_record_v1:${k}` in texts)
    && l.caseEntries.every((k) => `hearthlog_case_v1:${k}` in texts);
  const l = layouts.find(whole) || layouts[0];
  if (!l) return null;
  const records = l.records.map((k) => texts[`hearthlog_record_v1:${k}`]).filter((t) => t !== undefined).join(',');
  const cases = l.cases.map((k, i) => `${JSON.stringify(k)}:${texts[`hearthlog_case_v1:${l.caseEntries[i]}`]}`).join(',');
  return `{"v":10,"tab":${JSON.stringify(l.tab)},"selectedCaseId":${JSON.stringify(l.selectedCaseId)},"records":[${records}],"cases":{${cases}}}`;
}

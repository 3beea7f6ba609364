// Benchmark: the page store's saves at many records, in Node on fake-indexeddb
// (the store's own work, not the web engine's disk): a tab switch's save and a
// seal (an unsigned record made and saved) at each count, median of RUNS, and
// a start's load. STORE_SRC names another copy of frontend/src to time (an
// older build's), so that both run on the same cores one after the other.
//   STORE_SRC=/path/to/src COUNTS=1000,20000 RUNS=15 npx vitest run --config bench/store_saves.config.js
import { existsSync } from 'node:fs';
import { test } from 'vitest';
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { quarrelRecords } from './quarrel_records.mjs';

const src = process.env.STORE_SRC || new URL('../src', import.meta.url).pathname;
const counts = (process.env.COUNTS || '1000,20000').split(',').map(Number);
const runs = Number(process.env.RUNS || 15);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

class MemoryStorage {
  constructor() { this.map = new Map(); }
  get length() { return this.map.size; }
  key(i) { return [...this.map.keys()][i] ?? null; }
  getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) { this.map.set(k, String(v)); }
  removeItem(k) { this.map.delete(k); }
}

async function page() {
  const { vi } = await import('vitest');
  vi.resetModules();
  // A copy whose core takes its host from the shell is given the globals.
  if (existsSync(`${src}/core/host.js`)) {
    const { setHost } = await import(/* @vite-ignore */ `${src}/core/host.js`);
    const { globalHost } = await import(/* @vite-ignore */ `${src}/shell/globalhost.js`);
    setHost(globalHost());
  }
  const state = await import(/* @vite-ignore */ `${src}/core/persistence.js`);
  const shape = await import(/* @vite-ignore */ `${src}/core/shape.js`);
  const seal = await import(/* @vite-ignore */ `${src}/core/seal.js`);
  return { ...state, ...shape, ...seal };
}

test('store saves', async () => {
  const lines = [`source: ${src}`];
  for (const n of counts) {
    globalThis.indexedDB = new IDBFactory();
    globalThis.IDBKeyRange = IDBKeyRange;
    globalThis.localStorage = new MemoryStorage();
    let p = await page();
    let state = await p.loadState();
    p.markStateLoaded();
    state.records = quarrelRecords(n, { prefix: 'REC_b_', start: Date.UTC(2024, 0, 1), step: 1800e3 }).map((r) => p.normalizeRecord(r));
    await p.saveState(state);
    // A new start: the store's load, then saves as the page makes them.
    p = await page();
    let t = performance.now();
    state = await p.loadState();
    const load = performance.now() - t;
    p.markStateLoaded();
    await p.saveState(state);
    const tab = [];
    const seal = [];
    for (let i = 0; i < runs; i += 1) {
      state.tab = state.tab === 'cases' ? 'records' : 'cases';
      t = performance.now();
      await p.saveState(state);
      tab.push(performance.now() - t);
      t = performance.now();
      const record = await p.createSealedRecord({ id: `REC_new_${i}`, ts: new Date().toISOString(), summary: `새 기록 ${i}` });
      state.records = [record, ...state.records];
      await p.saveState(state);
      seal.push(performance.now() - t);
    }
    lines.push(`${n} records: load ${load.toFixed(0)} ms, tab-switch save ${median(tab).toFixed(1)} ms, seal ${median(seal).toFixed(1)} ms (median of ${runs})`);
  }
  console.log(lines.join('\n'));
});

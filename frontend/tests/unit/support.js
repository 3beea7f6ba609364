// Test support: a storage double and fresh copies of the page modules for a
// plain browser or for the desktop host (whose bridge the test supplies).
import { vi } from 'vitest';

export class MemoryStorage {
  constructor(entries = {}) {
    this.map = new Map(Object.entries(entries));
    this.failWrites = false;
  }
  get length() { return this.map.size; }
  key(i) { return [...this.map.keys()][i] ?? null; }
  getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) {
    if (this.failWrites) throw new Error('QuotaExceededError');
    this.map.set(k, String(v));
  }
  removeItem(k) { this.map.delete(k); }
  clear() { this.map.clear(); }
}

// Loads state, seal and integrity anew. `invoke`, when given, is the host's
// bridge function (cmd, args, options) -> Promise.
export async function loadPage({ invoke, storage = new MemoryStorage() } = {}) {
  vi.resetModules();
  globalThis.localStorage = storage;
  if (invoke) {
    globalThis.window = { __HEARTHLOG_HOST__: true, __HEARTHLOG_IPC__: { invoke } };
  } else {
    delete globalThis.window;
  }
  const state = await import('../../src/state.js');
  const seal = await import('../../src/seal.js');
  const integrity = await import('../../src/integrity.js');
  const util = await import('../../src/util.js');
  return { ...util, ...state, ...seal, ...integrity, storage };
}

// The page's stored data: one IndexedDB database with one object store that
// maps each storage key to its value (texts: the state's entries, the seed flag,
// recovery copies). A write settles only once its transaction has committed.
// Texts that an older version kept in local storage are moved here on first
// use; a page without IndexedDB keeps them in local storage.

import { host } from './host.js';

export const STATE_KEY = 'hearthlog_state_v1';
export const SEED_DISABLED_KEY = 'hearthlog_seed_disabled_v1';
// Where stored state text that could not be read is kept before anything is
// saved over it; later copies get a time suffix.
const RECOVERY_STATE_KEY = 'hearthlog_state_recovery_v1';

// The state kept in entries: one per record and one per case, each its compact
// JSON, under these prefixes and the entry's own key; the layout entry holds
// the rest of the state and the order of both.
export const LAYOUT_KEY = 'hearthlog_layout_v1';
// Saves write the layout to the slot that does not hold the committed one, so a
// save that fails half way never touches the layout a start would read.
export const SPARE_LAYOUT_KEY = 'hearthlog_layout_v1_b';
export const LAYOUT_KEYS = [LAYOUT_KEY, SPARE_LAYOUT_KEY];
export const RECORD_PREFIX = 'hearthlog_record_v1:';
export const CASE_PREFIX = 'hearthlog_case_v1:';
// The order of the record entries, a page of their keys at a time.
export const PAGE_PREFIX = 'hearthlog_page_v1:';
// A digest of the one-text state that was moved into entries.
export const MOVED_FROM_KEY = 'hearthlog_moved_from_v1';

const DB_NAME = 'hearthlog';
const DB_VERSION = 1;
const TEXTS = 'texts';

// Whether a key is one of the texts that live in this store (the signer cache
// keys stay in local storage).
function isStoredKey(key) {
  return key === STATE_KEY || key === SEED_DISABLED_KEY || key === RECOVERY_STATE_KEY
    || key.startsWith(`${RECOVERY_STATE_KEY}_`);
}

export function localStore() {
  try {
    const store = host().localStorage;
    return store && typeof store.getItem === 'function' ? store : null;
  } catch {
    return null;
  }
}

function indexedDbFactory() {
  try {
    const factory = host().indexedDB;
    return factory && typeof factory.open === 'function' ? factory : null;
  } catch {
    return null;
  }
}

// Whether the page has any store at all; without one nothing is read or written.
export function hasStore() {
  return indexedDbFactory() !== null || localStore() !== null;
}

// Whether the state is kept in entries (IndexedDB) rather than as one text
// (local storage).
export function usesEntries() {
  return indexedDbFactory() !== null;
}

// A storage failure for lack of room, in IndexedDB or local storage.
function isQuotaError(err) {
  const name = err && typeof err === 'object' ? err.name : '';
  return name === 'QuotaExceededError' || name === 'NS_ERROR_DOM_QUOTA_REACHED' || err?.code === 22;
}

// A write transaction that the engine aborted without giving an error: WebKit
// does so when the disk fills while it commits.
export class TransactionAborted extends Error {
  constructor() {
    super('page store transaction aborted');
    this.name = 'TransactionAborted';
  }
}

// Why a write failed: 'full' (no room: WebKit reports a full disk on a write
// as UnknownError, or aborts the transaction without an error), 'too-large'
// (a value over the store's limit) or 'other'.
export function writeFailureKind(err) {
  if (isQuotaError(err)) return 'full';
  const name = err && typeof err === 'object' ? String(err.name || '') : '';
  const message = err && typeof err === 'object' ? String(err.message || '') : String(err || '');
  if (/too large|too big|exceeds the maximum/i.test(message)) return 'too-large';
  if (name === 'UnknownError' || name === 'TransactionAborted') return 'full';
  if (/no space|disk (is )?full|quota|database or disk is full/i.test(message)) return 'full';
  return 'other';
}

// A request's result. A transaction that aborts fails its other requests
// too; those failures are the transaction's, so they are not left unhandled.
function requestResult(request) {
  const result = new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  result.catch(() => {});
  return result;
}

// --- the IndexedDB side -------------------------------------------------------------

let opening = null;

function openDatabase(factory) {
  return new Promise((resolve, reject) => {
    let request;
    try {
      request = factory.open(DB_NAME, DB_VERSION);
    } catch (err) {
      reject(err);
      return;
    }
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(TEXTS)) request.result.createObjectStore(TEXTS);
    };
    request.onsuccess = () => {
      const db = request.result;
      // A newer page asks for the database: let it have it; the next call opens again.
      db.onversionchange = () => {
        db.close();
        opening = null;
      };
      db.onclose = () => {
        opening = null;
      };
      resolve(db);
    };
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('the page store is held by another page'));
  });
}

// Runs `work(objectStore)` in one transaction and settles when it has
// committed, with what `work` resolved to.
async function inTransaction(mode, work) {
  const db = await database();
  return new Promise((resolve, reject) => {
    let tx;
    try {
      tx = mode === 'readwrite'
        ? db.transaction(TEXTS, mode, { durability: 'strict' })
        : db.transaction(TEXTS, mode);
    } catch (err) {
      opening = null;
      reject(err);
      return;
    }
    let value;
    let failure = null;
    tx.oncomplete = () => (failure ? reject(failure) : resolve(value));
    tx.onerror = (ev) => {
      const err = tx.error || ev?.target?.error;
      // A request's AbortError only follows from the transaction's abort.
      if (err?.name === 'AbortError') return;
      failure = failure || err || new Error('page store transaction failed');
    };
    tx.onabort = () => reject(failure || tx.error || (mode === 'readwrite' ? new TransactionAborted()
      : new Error('page store transaction aborted')));
    Promise.resolve()
      .then(() => work(tx.objectStore(TEXTS)))
      .then((v) => {
        value = v;
      }, (err) => {
        failure = err;
        try {
          tx.abort();
        } catch {
          // already finished
        }
      });
  });
}

function idbGet(store, key) {
  return requestResult(store.get(key)).then((v) => (typeof v === 'string' ? v : null));
}

// Every key that begins with `prefix`, whatever follows it: up to, not
// including, the prefix with its last code unit raised by one.
function prefixRange(prefix) {
  const last = prefix.charCodeAt(prefix.length - 1);
  return host().IDBKeyRange.bound(prefix, prefix.slice(0, -1) + String.fromCharCode(last + 1), false, true);
}

async function entriesUnder(store, prefix) {
  const range = prefixRange(prefix);
  const [keys, values] = await Promise.all([
    requestResult(store.getAllKeys(range)), requestResult(store.getAll(range)),
  ]);
  return keys.map((key, i) => [String(key).slice(prefix.length), values[i]]);
}

const pairs = (put) => (put instanceof Map ? [...put] : Object.entries(put || {}));

// Recovery keys under which the move below kept a state that differed from
// the one the database held, until takeSetAsideKeys.
let setAside = [];

export function takeSetAsideKeys() {
  const keys = setAside;
  setAside = [];
  return keys;
}

// Moves each text that local storage still holds into the database. A text is
// removed from local storage only once the database holds it, read back equal;
// a state that differs from the one the database already holds is kept under a
// recovery key, so an interrupted or repeated move loses nothing.
async function moveFromLocalStorage() {
  const local = localStore();
  if (!local) return;
  const keys = [];
  for (let i = 0; i < local.length; i += 1) {
    const key = local.key(i);
    if (key !== null && isStoredKey(key)) keys.push(key);
  }
  if (keys.length === 0) return;
  const texts = new Map(keys.map((key) => [key, local.getItem(key)]));
  await inTransaction('readwrite', async (store) => {
    const existing = new Set((await requestResult(store.getAllKeys())).map(String));
    for (const [key, text] of texts) {
      if (text === null) continue;
      if (!existing.has(key)) {
        store.put(text, key);
        continue;
      }
      const held = await idbGet(store, key);
      if (held === text || key === SEED_DISABLED_KEY) continue;
      const spare = freeRecoveryKey(existing, key === STATE_KEY ? RECOVERY_STATE_KEY : key);
      existing.add(spare);
      store.put(text, spare);
      setAside.push(spare);
    }
  });
  // Read back in a transaction of its own: what was committed.
  const held = await inTransaction('readonly', async (store) => {
    const all = new Map();
    for (const key of await requestResult(store.getAllKeys())) all.set(String(key), await idbGet(store, key));
    return all;
  });
  const heldTexts = new Set(held.values());
  for (const [key, text] of texts) {
    if (text === null) continue;
    if (held.get(key) === text || (key === SEED_DISABLED_KEY && held.has(key)) || heldTexts.has(text)) {
      local.removeItem(key);
    }
  }
}

function freeRecoveryKey(taken, base) {
  if (!taken.has(base)) return base;
  let key = `${RECOVERY_STATE_KEY}_${Date.now()}`;
  for (let n = 1; taken.has(key); n += 1) key = `${RECOVERY_STATE_KEY}_${Date.now()}_${n}`;
  return key;
}

// Set by the desktop host when it found the store's database file cut short:
// the database is never opened, so the engine writes nothing into that file.
function storeFileCut() {
  try {
    return host().window?.__HEARTHLOG_STORE_CUT__ === true;
  } catch {
    return false;
  }
}

function database() {
  if (storeFileCut()) return Promise.reject(new Error('the page store file is cut short; it is not opened'));
  if (!opening) {
    const factory = indexedDbFactory();
    opening = openDatabase(factory);
    opening.catch(() => {
      opening = null;
    });
  }
  return opening;
}

// The move from local storage runs once per page, before the first read.
let moved = null;

function ready() {
  if (!moved) {
    moved = database().then(moveFromLocalStorage);
    moved.catch(() => {
      moved = null;
    });
  }
  return moved;
}

// --- the store's operations ------------------------------------------------------------

// The text under `key`, or null.
export async function readText(key) {
  if (indexedDbFactory()) {
    await ready();
    return inTransaction('readonly', (store) => idbGet(store, key));
  }
  const local = localStore();
  return local ? local.getItem(key) : null;
}

// Everything the state is kept in, read in one transaction, values as stored
// (of any type): { layout, layouts, oneText, movedFrom, seed, records, cases,
// pages }, `layout` the first slot's value, `layouts` [slot key, value] of each
// slot that holds one, records, cases and pages as lists of [entry key, value]
// in key order. Without IndexedDB only oneText and seed.
export async function readStateEntries() {
  if (!indexedDbFactory()) {
    const local = localStore();
    return {
      layout: undefined,
      layouts: [],
      oneText: local ? local.getItem(STATE_KEY) ?? undefined : undefined,
      movedFrom: undefined,
      seed: local ? local.getItem(SEED_DISABLED_KEY) ?? undefined : undefined,
      records: [],
      cases: [],
      pages: [],
    };
  }
  await ready();
  return inTransaction('readonly', async (store) => {
    const [layout, spare, oneText, movedFrom, seed, records, cases, pages] = await Promise.all([
      requestResult(store.get(LAYOUT_KEY)), requestResult(store.get(SPARE_LAYOUT_KEY)),
      requestResult(store.get(STATE_KEY)), requestResult(store.get(MOVED_FROM_KEY)),
      requestResult(store.get(SEED_DISABLED_KEY)), entriesUnder(store, RECORD_PREFIX), entriesUnder(store, CASE_PREFIX),
      entriesUnder(store, PAGE_PREFIX),
    ]);
    const layouts = [[LAYOUT_KEY, layout], [SPARE_LAYOUT_KEY, spare]].filter(([, v]) => v !== undefined);
    return { layout, layouts, oneText, movedFrom, seed, records, cases, pages };
  });
}

// The values under `keys` as the store holds them now (a Map; absent keys left out).
export async function readValues(keys) {
  await ready();
  return inTransaction('readonly', async (store) => {
    const out = new Map();
    const values = await Promise.all(keys.map((key) => requestResult(store.get(key))));
    keys.forEach((key, i) => {
      if (values[i] !== undefined) out.set(key, values[i]);
    });
    return out;
  });
}

// Removes `key` when it still holds `text`. Gives whether it did.
export async function removeIfHeld(key, text) {
  if (!indexedDbFactory()) return false;
  await ready();
  return inTransaction('readwrite', async (store) => {
    if ((await requestResult(store.get(key))) !== text) return false;
    store.delete(key);
    return true;
  });
}

// Removes every key under `prefixes` for which `test(key)` holds. Gives how
// many such keys the store holds once that step has committed.
export async function removeKeysWhere(prefixes, test) {
  await ready();
  const matching = async (store) => {
    const lists = await Promise.all(prefixes.map((p) => requestResult(store.getAllKeys(prefixRange(p)))));
    return lists.flat().map(String).filter(test);
  };
  await inTransaction('readwrite', async (store) => {
    for (const key of await matching(store)) store.delete(key);
  });
  return inTransaction('readonly', async (store) => (await matching(store)).length);
}

// Writes and removes values in one step: `put` maps keys to values (a Map or
// an object), `remove` lists keys, `removeUnder` key prefixes whose every key
// goes; `keep` lists values to be kept under new recovery keys in the same
// step. Settles once the change is stored, with the recovery keys used.
export async function writeTexts({ put = {}, remove = [], removeUnder = [], keep = [] } = {}) {
  if (indexedDbFactory()) {
    await ready();
    return inTransaction('readwrite', async (store) => {
      for (const prefix of removeUnder) store.delete(prefixRange(prefix));
      const kept = [];
      if (keep.length > 0) {
        const taken = new Set((await requestResult(store.getAllKeys())).map(String));
        for (const value of keep) {
          const key = freeRecoveryKey(taken, RECOVERY_STATE_KEY);
          taken.add(key);
          store.put(value, key);
          kept.push(key);
        }
      }
      for (const key of remove) store.delete(key);
      for (const [key, value] of pairs(put)) store.put(value, key);
      return kept;
    });
  }
  const local = localStore();
  if (!local) return [];
  const kept = [];
  for (const value of keep) kept.push(await keepRecoveryText(value));
  for (const key of remove) local.removeItem(key);
  for (const [key, text] of pairs(put)) local.setItem(key, text);
  return kept;
}

// Keeps `text` under the recovery key, or under a new suffixed one when that
// key already holds another text. Gives the key used. In IndexedDB a value
// that is no text is kept as it is.
export async function keepRecoveryText(text) {
  if (indexedDbFactory()) {
    await ready();
    return inTransaction('readwrite', async (store) => {
      const keys = new Set((await requestResult(store.getAllKeys())).map(String));
      let key = RECOVERY_STATE_KEY;
      if (keys.has(key) && (typeof text !== 'string' || (await idbGet(store, key)) !== text)) {
        key = freeRecoveryKey(keys, key);
      }
      store.put(text, key);
      return key;
    });
  }
  const local = localStore();
  if (!local) return null;
  const taken = new Set();
  for (let i = 0; i < local.length; i += 1) taken.add(local.key(i));
  let key = RECOVERY_STATE_KEY;
  if (taken.has(key) && local.getItem(key) !== text) key = freeRecoveryKey(taken, key);
  local.setItem(key, text);
  return key;
}

export function readStoredState() {
  return readText(STATE_KEY);
}

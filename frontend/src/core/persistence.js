// The stored application state: loading, saving and wiping.

import samplePackUrl from '../../public/sample_pack_v7.json?url';
import { parseJsonSafe, textOr } from './util.js';
import { host } from './host.js';
import {
  CASE_PREFIX, LAYOUT_KEYS, PAGE_PREFIX, RECORD_PREFIX, SEED_DISABLED_KEY, STATE_KEY, hasStore, keepRecoveryText,
  readStateEntries, readStoredState, readText, removeKeysWhere, takeSetAsideKeys, usesEntries, writeFailureKind,
  writeTexts,
} from './store.js';
import {
  assembledStateText, commitPlan, committedStore, isLayoutKey, planEntries, plannedStore, readEntryState,
  snapshotState, stateFromEntries, wipedKey,
} from './entries.js';
import { moveLegacyLayouts, moveOneText } from './storemoves.js';
import { defaultState, dropsStoredData, normalizeState, stateText, unreadableState } from './shape.js';
import {
  STORE_UNREADABLE_NOTICE, WIPE_UNFINISHED_NOTICE, duplicateEntriesNoticeText, missingEntriesNoticeText,
  rebuiltEntriesNoticeText, recoveryNoticeText, setAsideNoticeText, twiceNamedNoticeText, unfinishedSaveNoticeText,
  unnamedEntriesNoticeText, unsureLoadNoticeText,
} from './storenotices.js';

export { samplePackUrl };

// Build-time switch: seed the sample pack on the very first start.
export const seedSampleOnFirstRun = false;

// --- loading, saving, wiping ------------------------------------------------------

// Saving and wiping stay off until start-up has put the loaded state in place
// (markStateLoaded): a save before that would write the empty start-up state
// over the stored records.
let stateLoaded = false;
// Stored values that still have to be kept under recovery keys before anything
// may be saved over them: { values, partial }, or { unread: true } when the
// store could not even be read.
let pendingRecovery = null;
// What the page should tell the user about the last load, once.
let loadNotice = null;
// What the store holds as of the last committed write (committedStore): what
// a save plans against, and what a failed save takes the page back to. null
// while unknown.
let committed = null;
// Without IndexedDB (or in a session whose move from the one text did not
// happen): the stored text, as the one entry under STATE_KEY.
let storedEntries = null;
let oneTextSession = false;
// The highest save number the store has seen or a write has tried, and the
// keys no longer needed (left by saves that did not finish or replaced by
// committed ones) that a committed write has not removed yet.
let latestSave = 0;
let leftKeys = new Set();
// Set while entries that a wipe took out of the state may still be stored:
// their removal goes first, at the next save or start.
let wipeLeft = false;
// Told of each failed save (setSaveFailureHandler).
let saveFailureHandler = null;
// Writes go one at a time: the one running, and the next (folding in those
// that waited).
let writing = false;
let nextWrite = null;

// Callers waiting for markStateLoaded.
const loadedWaiters = [];

export function isStateLoaded() {
  return stateLoaded;
}

export function markStateLoaded() {
  stateLoaded = true;
  for (const resolve of loadedWaiters.splice(0)) resolve();
}

// Resolves once start-up has put the loaded state in place.
export function whenStateLoaded() {
  return stateLoaded ? Promise.resolve() : new Promise((resolve) => { loadedWaiters.push(resolve); });
}

// The notice about the last load ({ key, text }) or null; each notice is given once.
export function takeLoadNotice() {
  const notice = loadNotice;
  loadNotice = null;
  return notice;
}

// Adds to the notice about the load: the first key stays, the texts join.
function noteLoad(key, text) {
  loadNotice = loadNotice ? { key: loadNotice.key ?? key, text: `${loadNotice.text} ${text}` } : { key, text };
}

// Keeps the given stored text under a recovery key; when that fails, saving is
// held back until it succeeds.
async function keepForRecovery(text, partial = false) {
  let key = null;
  try {
    key = await keepRecoveryText(text);
  } catch {
    key = null;
  }
  pendingRecovery = key ? null : { values: [text], partial };
  noteLoad(key, recoveryNoticeText(key, partial));
  return key;
}

// Keeps stored values (entries that could not be read, copies left out, the
// originals of rebuilt records: { value, why }) under new recovery keys in one
// step; when that fails, saving is held back until it succeeds.
async function keepValuesForRecovery(kept) {
  const values = kept.map((k) => k.value);
  let keys = null;
  try {
    keys = await writeTexts({ keep: values });
  } catch {
    keys = null;
  }
  pendingRecovery = keys ? null : { values, partial: true };
  if (!keys) {
    noteLoad(null, recoveryNoticeText(null, true));
    return;
  }
  const keysFor = (why) => keys.filter((_, i) => kept[i].why === why);
  const texts = {
    unreadable: (list) => recoveryNoticeText(list.join(', '), true),
    duplicate: (list) => duplicateEntriesNoticeText(list.join(', ')),
    rebuilt: (list) => rebuiltEntriesNoticeText(list.length, list.join(', ')),
  };
  for (const why of ['unreadable', 'duplicate', 'rebuilt']) {
    const list = keysFor(why);
    if (list.length > 0) noteLoad(list[0], texts[why](list));
  }
}

// A store that holds data it could not give: nothing is saved this session.
function holdBackUnread() {
  storedEntries = null;
  committed = null;
  pendingRecovery = { unread: true, partial: false };
  if (!loadNotice || loadNotice.text !== STORE_UNREADABLE_NOTICE) loadNotice = { key: null, text: STORE_UNREADABLE_NOTICE };
}

// For start-up when loading failed: keeps whatever is stored now under the
// recovery key. Gives the key, or null when nothing is stored. When the store
// cannot be read, nothing is saved until it can be and its text is kept. A
// store of entries that holds anything is never saved over after a failed load.
export async function preserveStoredState() {
  storedEntries = null;
  committed = null;
  if (usesEntries()) {
    let held;
    try {
      held = await readStateEntries();
    } catch {
      holdBackUnread();
      return null;
    }
    const empty = held.layout === undefined && held.oneText === undefined
      && held.records.length === 0 && held.cases.length === 0;
    if (!empty) {
      holdBackUnread();
      return null;
    }
    committed = committedStore({ save: latestSave });
    return null;
  }
  let text;
  try {
    text = await readStoredState();
  } catch {
    pendingRecovery = { unread: true, partial: false };
    return null;
  }
  if (text === null || text === undefined || text === '') {
    storedEntries = new Map();
    return null;
  }
  storedEntries = new Map([[STATE_KEY, text]]);
  return keepForRecovery(text);
}

// A save refused because the store's data could not be read at start.
class StoreUnreadable extends Error {
  constructor() {
    super('the page store could not be read at start; nothing is written over it');
    this.name = 'StoreUnreadable';
  }
}

// Runs before each write: what start-up could not keep yet is kept first.
async function keepPendingRecovery() {
  if (!pendingRecovery) return;
  const { partial } = pendingRecovery;
  let values = pendingRecovery.values || [];
  if (pendingRecovery.unread) {
    if (usesEntries()) throw new StoreUnreadable();
    const text = await readStoredState();
    values = text ? [text] : [];
  }
  let keys = [];
  if (values.length === 1 && typeof values[0] === 'string' && !usesEntries()) keys = [await keepRecoveryText(values[0])];
  else if (values.length > 0) keys = await writeTexts({ keep: values });
  pendingRecovery = null;
  if (keys.length > 0) loadNotice = { key: keys[0], text: recoveryNoticeText(keys.join(', '), partial) };
}

async function fetchFirstRunSample() {
  try {
    const url = new URL(samplePackUrl, import.meta.url);
    const get = host().fetch;
    const res = await get(url, { cache: 'no-store' });
    if (!res.ok) return null;
    return await res.json();
  } catch {
    return null;
  }
}

function noteSetAside() {
  const keys = takeSetAsideKeys();
  if (keys.length > 0 && !loadNotice) loadNotice = { key: keys[0], text: setAsideNoticeText(keys[0]) };
}

// The one-text layout's entry for a state (no IndexedDB, or a session whose
// move did not happen).
function desiredEntries(state) {
  return new Map([[STATE_KEY, stateText(state)]]);
}

// Loading from the one text that local storage holds.
async function loadOneText() {
  const text = await readStoredState();
  noteSetAside();
  return stateOfText(text);
}

async function stateOfText(text) {
  if (text) {
    const parsed = parseJsonSafe(text);
    if (unreadableState(parsed)) {
      await keepForRecovery(text);
      return defaultState();
    }
    let state;
    try {
      state = normalizeState(parsed);
    } catch (err) {
      await keepForRecovery(text);
      throw err;
    }
    // Each member is read on its own: the rest still loads, and the original
    // text is kept for what was left out.
    if (dropsStoredData(parsed)) await keepForRecovery(text, true);
    storedEntries = new Map([[STATE_KEY, text]]);
    return state;
  }
  return null;
}

// Loading from IndexedDB: the one-text state of older versions is moved into
// entries first; each entry is read on its own.
async function loadEntries() {
  wipeLeft = false;
  let held = await readStateEntries();
  noteSetAside();
  if (held.oneText !== undefined) {
    let moved;
    try {
      moved = await moveOneText(held);
    } catch (err) {
      // Nothing was moved; with nothing in entries yet the text still loads.
      const alone = held.layout === undefined && held.records.length === 0 && held.cases.length === 0;
      if (typeof held.oneText !== 'string' || !alone) throw err;
      oneTextSession = true;
      return stateOfText(held.oneText);
    }
    for (const note of moved.notes) noteLoad(note.key, note.text);
    held = await readStateEntries();
  }
  let read = readEntryState(held);
  if (read.mode === 'legacy' && read.state) read = await moveLegacyLayouts(read);
  latestSave = Math.max(latestSave, read.latest);
  if (read.wiped.length > 0) {
    wipeLeft = true;
    const empty = read.state && read.state.records.length === 0 && Object.keys(read.state.cases).length === 0;
    if ((await removeWiped(read.wipe)) && empty && read.mode === 'sealed') {
      await dropEmptyLayouts();
      read.image = committed;
    }
  }
  if (read.keep.length > 0) await keepValuesForRecovery(read.keep);
  if (read.missing > 0) noteLoad(null, missingEntriesNoticeText(read.missing));
  if (read.twiceNamed > 0) noteLoad(null, twiceNamedNoticeText(read.twiceNamed));
  if (read.unnamed > 0) noteLoad(null, unnamedEntriesNoticeText(read.unnamed));
  const counts = read.state ? [read.state.records.length, Object.keys(read.state.cases).length] : [0, 0];
  if (read.unfinished && read.state) noteLoad(null, unfinishedSaveNoticeText(...counts));
  if (read.unsure && read.state) noteLoad(null, unsureLoadNoticeText(...counts, read.unsure.layout));
  if (wipeLeft) noteLoad(null, WIPE_UNFINISHED_NOTICE);
  leftKeys = new Set(read.leftover);
  committed = read.image;
  return read.state;
}

// Removes the entries a wipe numbered `wipe` took out of the state; gives
// whether none is left.
async function removeWiped(wipe) {
  try {
    const left = await removeKeysWhere([RECORD_PREFIX, CASE_PREFIX, PAGE_PREFIX], (key) => wipedKey(key, wipe));
    wipeLeft = left > 0;
  } catch {
    wipeLeft = true;
  }
  return !wipeLeft;
}

export async function loadState() {
  storedEntries = null;
  committed = null;
  oneTextSession = false;
  const state = usesEntries() ? await loadEntries() : await loadOneText();
  if (state) return state;
  if (usesEntries() && !oneTextSession) committed = committed || committedStore({ save: latestSave });
  else storedEntries = new Map();
  if ((await readText(SEED_DISABLED_KEY)) === '1') return defaultState();
  if (!seedSampleOnFirstRun) return defaultState();
  const sample = await fetchFirstRunSample();
  if (!sample) return defaultState();
  const seeded = normalizeState(sample);
  if (committed) {
    latestSave += 1;
    const plan = planEntries(snapshotState(seeded), committed, latestSave);
    await writeTexts({ put: plan.put, remove: [SEED_DISABLED_KEY] });
    commitPlan(committed, plan);
    return seeded;
  }
  const entries = desiredEntries(seeded);
  await writeTexts({ put: entries, remove: [SEED_DISABLED_KEY] });
  storedEntries = entries;
  return seeded;
}

// The state as the store holds it, for a page that must show no more than that.
export function storedStateSnapshot() {
  if (committed) return stateFromEntries(committed.entries);
  if (!storedEntries) return defaultState();
  const text = storedEntries.get(STATE_KEY);
  const parsed = text ? parseJsonSafe(text) : null;
  return parsed && !unreadableState(parsed) ? normalizeState(parsed) : defaultState();
}

// The stored state as one text, as the one-text layout held it (for tests and
// recovery copies).
export function storedStateText() {
  if (committed) return committed.layoutKey || committed.entries.size > 0 ? assembledStateText(committed.entries) : null;
  if (!storedEntries) return null;
  return storedEntries.get(STATE_KEY) ?? null;
}

// A save that did not reach the store. `kind`: 'full' (for lack of room, or
// possibly so), 'too-large', 'unreadable' (refused: the store could not be
// read at start) or 'other'; `full` when for lack of room. `unchanged`: the
// store was read back and holds what it held before (else that could not be
// known).
export class SaveFailure extends Error {
  constructor(cause, unchanged = true) {
    super(`state not saved: ${textOr(cause?.message, String(cause))}`);
    this.name = 'SaveFailure';
    this.cause = cause;
    this.kind = cause instanceof StoreUnreadable ? 'unreadable' : writeFailureKind(cause);
    this.full = this.kind === 'full';
    this.unchanged = unchanged;
    // Set by the handler once the user was told.
    this.shown = false;
  }
}

// `fn(failure)` runs once for each failed write, before the saves that waited
// on it reject; the page takes its state back to storedStateSnapshot there.
export function setSaveFailureHandler(fn) {
  saveFailureHandler = typeof fn === 'function' ? fn : null;
}

function reportSaveFailure(err, unchanged = true) {
  const failure = new SaveFailure(err, unchanged);
  try {
    saveFailureHandler?.(failure);
  } catch {
    // the failure is still reported to the callers
  }
  return failure;
}

// What to write so that the store holds `desired`: the entries that differ
// and the keys it no longer needs.
function changesFrom(stored, desired) {
  const put = new Map();
  const remove = [];
  for (const [key, text] of desired) if (stored.get(key) !== text) put.set(key, text);
  for (const key of stored.keys()) if (!desired.has(key)) remove.push(key);
  return { put, remove };
}

// Writes go to the store one at a time. Each carries the whole state of its
// moment, so writes waiting their turn are folded into the newest one; a write
// stores only the entries that differ from what the store holds, and every
// caller's promise settles when the write that holds its change does.
function queueWrite(job) {
  return new Promise((resolve, reject) => {
    const waiters = nextWrite ? nextWrite.waiters : [];
    waiters.push({ resolve, reject });
    nextWrite = { ...job, waiters };
    if (!writing) pumpWrites();
  });
}

// What a failed write left: 'whole' (the store holds all of it after all),
// 'unchanged' (a start would read what was committed before) or 'unknown'.
async function outcomeOf(plan) {
  let read;
  try {
    read = readEntryState(await readStateEntries());
  } catch {
    return 'unknown';
  }
  const text = assembledStateText(read.image.entries);
  if (read.mode === 'sealed' && read.image.save === plan.save
    && text === assembledStateText(plannedStore(committed, plan).entries)) return 'whole';
  if (read.mode === committed.mode && read.image.save === committed.save
    && text === assembledStateText(committed.entries)) return 'unchanged';
  return 'unknown';
}

// How many entries one removal step takes.
const TIDY_PART = 500;

// One write in the entries layout, in two steps: the new entries (each under
// a new key, so no entry a committed layout names is written over), then,
// once they are stored, the layout in the slot the committed one is not in.
// A layout is thus never stored without its entries. What is no longer
// needed goes afterwards. `wipe`: the layout names nothing and marks every
// entry numbered up to this save as wiped.
async function writeEntries(job) {
  latestSave += 1;
  const save = latestSave;
  const plan = planEntries(job.snapshot, committed, save, [...leftKeys], job.wipe ? save : 0);
  const entries = new Map([...plan.put].filter(([key]) => !isLayoutKey(key)));
  const layouts = new Map([...plan.put].filter(([key]) => isLayoutKey(key)));
  for (const [key, text] of job.put) entries.set(key, text);
  const fail = (err, outcome) => Object.assign(new Error('write failed'), { cause: err, unchanged: outcome === 'unchanged' });
  // Where a step failed and no layout names its entries, they go now if the
  // engine lets them (so the next start has no unfinished save to tell of),
  // else with the next save.
  const written = [...plan.put.keys()].filter((key) => !isLayoutKey(key));
  const dropWritten = async (err, outcome) => {
    for (const key of written) leftKeys.add(key);
    if (outcome !== 'unknown') {
      try {
        await writeTexts({ remove: written });
        for (const key of written) leftKeys.delete(key);
      } catch {
        // left for the next save
      }
    }
    throw fail(err, outcome);
  };
  if (plan.put.size > layouts.size) {
    try {
      await writeTexts({ put: entries, remove: job.remove });
    } catch (err) {
      await dropWritten(err, await outcomeOf(plan));
    }
    try {
      await writeTexts({ put: layouts });
    } catch (err) {
      const outcome = await outcomeOf(plan);
      if (outcome !== 'whole') await dropWritten(err, outcome);
    }
  } else {
    try {
      await writeTexts({ put: new Map([...entries, ...layouts]), remove: job.remove });
    } catch (err) {
      const outcome = await outcomeOf(plan);
      if (outcome !== 'whole') throw fail(err, outcome);
    }
  }
  commitPlan(committed, plan);
  leftKeys = new Set(plan.retired);
  if (job.wipe) return finishWipe;
  return async () => {
    // A part at a time: a write waiting its turn goes first (its layout
    // lists what is left, and it goes on from there).
    for (let i = 0; i < plan.retired.length && !nextWrite; i += TIDY_PART) {
      const part = plan.retired.slice(i, i + TIDY_PART);
      try {
        await writeTexts({ remove: part });
      } catch {
        return;
      }
      for (const key of part) leftKeys.delete(key);
    }
  };
}

// After a wipe's layout has committed: the other slot gets the wipe's mark
// too (so that no single damaged layout can name the wiped entries again),
// then every wiped entry goes. Gives whether all of them are gone.
async function finishWipe() {
  wipeLeft = true;
  leftKeys = new Set();
  try {
    latestSave += 1;
    const plan = planEntries(snapshotState(defaultState()), committed, latestSave, [], committed.wipe);
    await writeTexts({ put: plan.put });
    commitPlan(committed, plan);
  } catch {
    // the committed layout holds the mark; the entries still go
  }
  return (await removeWiped(committed.wipe)) && dropEmptyLayouts();
}

// Once no wiped entry is left, the layouts that name nothing go too: the
// store holds no state, as before anything was saved. Gives true (the wipe
// is finished either way).
async function dropEmptyLayouts() {
  try {
    await writeTexts({ remove: LAYOUT_KEYS });
    committed = committedStore({ save: latestSave });
  } catch {
    // the layouts stay, naming nothing
  }
  return true;
}

async function pumpWrites() {
  writing = true;
  while (nextWrite) {
    const job = nextWrite;
    nextWrite = null;
    let tidy = null;
    let result = true;
    try {
      await keepPendingRecovery();
      if (usesEntries() && !oneTextSession && !committed) throw new StoreUnreadable();
      if (committed && usesEntries() && !oneTextSession) {
        // What a wipe left goes before anything else.
        if (wipeLeft && !job.wipe) await removeWiped(committed.wipe);
        tidy = await writeEntries(job);
        // A wipe is done once its entries are gone (a start reads none either way).
        if (job.wipe) {
          result = (await tidy()) ? true : WIPE_UNFINISHED;
          tidy = null;
        }
      }
      else {
        const entries = job.entries || desiredEntries(job.state);
        const { put, remove } = changesFrom(storedEntries || new Map(), entries);
        for (const [key, text] of job.put) put.set(key, text);
        await writeTexts({ put, remove: [...remove, ...job.remove] });
        storedEntries = entries;
      }
      for (const w of job.waiters) w.resolve(result);
    } catch (err) {
      // Writes that were waiting carry the failed change too: they fail with it.
      const waiters = [...job.waiters, ...(nextWrite ? nextWrite.waiters : [])];
      nextWrite = null;
      const failure = err?.message === 'write failed' && err.cause
        ? reportSaveFailure(err.cause, err.unchanged) : reportSaveFailure(err);
      for (const w of waiters) w.reject(failure);
    }
    if (tidy) await tidy();
  }
  writing = false;
}

// What a write job holds of `state`: its entries in the one-text layout, or
// its snapshot for the entries layout (taken now: the page changes cases in
// place). Throws for a state JSON cannot hold.
function writeJob(state) {
  if (usesEntries() && !oneTextSession) return { snapshot: snapshotState(state), state };
  return { entries: desiredEntries(state), state };
}

// Resolves true once the state is stored, false when held back because the
// stored state has not been loaded yet or the page has no store. Rejects with
// a SaveFailure when it could not be stored.
export async function saveState(state) {
  if (!stateLoaded || !hasStore()) return false;
  let job;
  try {
    job = writeJob(state);
  } catch (err) {
    // A state JSON cannot hold (nested too deep) is never stored half.
    throw reportSaveFailure(err);
  }
  return queueWrite({ ...job, put: new Map(), remove: [SEED_DISABLED_KEY] });
}

// What a wipe resolves to when its layout has committed (the wiped records
// load no more) but some of its entries are still stored; they go at the
// next save or start.
export const WIPE_UNFINISHED = 'unfinished';

// Removes every record and case entry (named by the layout or not); the
// recovery copies stay. Resolves true once all are gone, WIPE_UNFINISHED when
// some are left.
export async function wipeState() {
  if (!stateLoaded || !hasStore()) return false;
  const job = usesEntries() && !oneTextSession ? { snapshot: snapshotState(defaultState()) } : { entries: new Map() };
  return queueWrite({
    ...job, wipe: true, put: new Map([[SEED_DISABLED_KEY, '1']]), remove: [STATE_KEY],
  });
}

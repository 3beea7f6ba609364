// The stored application state: its shapes and normalisers (the page's only
// migration), loading, saving and wiping.

import samplePackUrl from '../../public/sample_pack_v7.json?url';
import {
  arrayOr, makeId, nowIso, objectOr, orDefault, parseJsonSafe, setMember, textOr, trimmedText,
} from './util.js';
import { normalizeRecordIntegrity } from './seal.js';
import {
  SEED_DISABLED_KEY, STATE_KEY, hasStore, isQuotaError, keepRecoveryText, readStoredState, readText,
  takeSetAsideKeys, writeTexts,
} from './store.js';
import { normalizeActor, normalizeNamedActors } from './parties.js';

export * from './native.js';
export * from './store.js';
export * from './parties.js';

export {
  textOr, objectOr, arrayOr, trimmedText, deepCopy, parseJsonSafe, makeId, nowIso,
  formatDateTime, toLocalInput, fromLocalInput, escapeHtml, truncateText, abbreviateHash,
  requireElement,
} from './util.js';

export { samplePackUrl };

export const STATE_VERSION = 10;
export const caseStatuses = ['진행중', '답변 준비', '종결'];

// Build-time switch: seed the sample pack on the very first start.
export const seedSampleOnFirstRun = false;

// --- parties, steps, guides, cases, records ------------------------------------------

export function normalizeRecord(value) {
  const o = objectOr(value) || {};
  const record = {
    id: textOr(o.id, makeId('REC')),
    ts: textOr(o.ts, nowIso()),
    storeType: orDefault(o.storeType, '문서'),
    storeOther: textOr(o.storeOther),
    lv: orDefault(o.lv, 'LV2'),
    actor: normalizeActor(o.actor),
    related: normalizeNamedActors(o.related),
    place: orDefault(o.place, '기타'),
    placeOther: textOr(o.placeOther),
    summary: textOr(o.summary),
    integrity: o.integrity,
  };
  return normalizeRecordIntegrity(record);
}

export function normalizeStep(value) {
  const o = objectOr(value) || {};
  return {
    id: textOr(o.id, makeId('STEP')),
    ts: textOr(o.ts, nowIso()),
    name: trimmedText(o.name),
    note: trimmedText(o.note),
    text: textOr(o.text),
    place: textOr(o.place),
    owner: textOr(o.owner),
    lv: textOr(o.lv),
  };
}

export function normalizeAdvisor(value) {
  const o = objectOr(value) || {};
  const item = {
    id: textOr(o.id, makeId('ADV')),
    ts: textOr(o.ts, nowIso()),
    title: trimmedText(o.title),
    body: trimmedText(o.body),
    level: o.level === 'warn' || o.level === 'critical' ? o.level : 'info',
    tags: arrayOr(o.tags).map(trimmedText).filter(Boolean),
    state: o.state === 'done' || o.state === 'dismissed' ? o.state : 'active',
  };
  if (o.ruleId) item.ruleId = textOr(o.ruleId);
  return item;
}

export function normalizeCase(value, key) {
  const o = objectOr(value) || {};
  const item = {
    id: textOr(o.id, textOr(key, makeId('CASE'))),
    title: trimmedText(o.title) || '케이스',
    actors: normalizeNamedActors(o.actors),
    onlyMainActor: Boolean(o.onlyMainActor),
    sensFilter: orDefault(o.sensFilter, 'any'),
    status: caseStatuses.includes(o.status) ? o.status : '진행중',
    createdAt: textOr(o.createdAt, nowIso()),
    steps: arrayOr(o.steps).map(normalizeStep),
    advisors: arrayOr(o.advisors).map(normalizeAdvisor),
    query: textOr(o.query),
    timeFrom: textOr(o.timeFrom),
    timeTo: textOr(o.timeTo),
  };
  if (typeof o.maxResults === 'number') item.maxResults = o.maxResults;
  if (Array.isArray(o.recordIds)) item.recordIds = o.recordIds.map((id) => textOr(id));
  if (objectOr(o.scoreByRecordId)) item.scoreByRecordId = o.scoreByRecordId;
  if (objectOr(o.componentsByRecordId)) item.componentsByRecordId = o.componentsByRecordId;
  if (o.mode === 'smart' || o.mode === 'normal') item.mode = o.mode;
  return item;
}

export function defaultState() {
  return { v: STATE_VERSION, tab: 'records', selectedCaseId: null, records: [], cases: {} };
}

function stateSource(value) {
  const o = objectOr(value);
  if (o && objectOr(o.state)) return o.state;
  return o;
}

export function normalizeState(value) {
  const state = defaultState();
  const src = stateSource(value);
  if (!src) return state;
  state.tab = src.tab === 'cases' ? 'cases' : 'records';
  state.selectedCaseId = typeof src.selectedCaseId === 'string' ? src.selectedCaseId : null;
  state.records = arrayOr(src.records).map(normalizeRecord);
  const cases = objectOr(src.cases);
  if (cases) {
    for (const key of Object.keys(cases)) setMember(state.cases, key, normalizeCase(cases[key], key));
  }
  return state;
}

// The state's stored text: JSON.stringify(normalizeState(state)), with each
// record's text kept from the last time it was written while the record is
// the same object with the same members. Records are replaced, never changed
// in place, when they change (a seal, an amendment, a re-verification), so a
// save of 20,000 records normalises only the ones that are new.
const RECORD_MEMBERS = ['id', 'ts', 'storeType', 'storeOther', 'lv', 'actor', 'related', 'place', 'placeOther', 'summary', 'integrity'];
let recordTexts = new WeakMap();

function recordText(value) {
  const o = objectOr(value);
  // Only a record that normalises to itself every time: with its own id and
  // time (else new ones are made) and a chain of revisions.
  const keep = o && typeof o.id === 'string' && o.id !== '' && typeof o.ts === 'string' && o.ts !== ''
    && objectOr(o.integrity) && Array.isArray(o.integrity.revisions) && o.integrity.revisions.length > 0;
  if (!keep) return JSON.stringify(normalizeRecord(value));
  const held = recordTexts.get(o);
  const revisions = o.integrity.revisions.length;
  if (held && held.revisions === revisions && RECORD_MEMBERS.every((k, i) => held.members[i] === o[k])) return held.text;
  const text = JSON.stringify(normalizeRecord(o));
  recordTexts.set(o, { text, revisions, members: RECORD_MEMBERS.map((k) => o[k]) });
  return text;
}

// Joined by concatenation, so that the whole text shares the kept record
// texts instead of copying them.
function recordsText(records) {
  let text = '[';
  for (let i = 0; i < records.length; i += 1) text += (i ? ',' : '') + recordText(records[i]);
  return `${text}]`;
}

export function stateText(value) {
  const src = stateSource(value);
  const records = src ? arrayOr(src.records) : [];
  const shape = normalizeState(src ? { ...src, state: undefined, records: [] } : value);
  let text = '';
  for (const k of Object.keys(shape)) {
    if (shape[k] === undefined) continue;
    text += `${text ? ',' : ''}${JSON.stringify(k)}:${k === 'records' ? recordsText(records) : JSON.stringify(shape[k])}`;
  }
  return `{${text}}`;
}

// Drops the kept record texts (a test's clean start).
export function forgetRecordTexts() {
  recordTexts = new WeakMap();
}

// --- loading, saving, wiping ------------------------------------------------------

// Saving and wiping stay off until start-up has put the loaded state in place
// (markStateLoaded): a save before that would write the empty start-up state
// over the stored records.
let stateLoaded = false;
// Stored text that still has to be kept under a recovery key before anything
// may be saved over it: { text, partial }, or { unread: true } when the store
// could not even be read.
let pendingRecovery = null;
// What the page should tell the user about the last load, once.
let loadNotice = null;
// The state text as the store holds it ('' for none, null when what it holds
// could not be read): what a failed save takes the page back to.
let storedText = null;
// Told of each failed save (setSaveFailureHandler).
let saveFailureHandler = null;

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

// `partial`: the state loaded, but a member of the wrong kind was left out.
export function recoveryNoticeText(key, partial = false) {
  const what = partial ? '저장된 데이터 일부를 읽지 못했어요.' : '저장된 데이터를 읽지 못했어요.';
  return key
    ? `${what} 원본은 복구용 저장소(${key})에 따로 보관했어요.`
    : `${what} 원본을 따로 보관하지 못해 저장을 멈췄어요.`;
}

// A state that the older local storage held beside a different one in the page store.
export function setAsideNoticeText(key) {
  return `예전 저장소에 남아 있던 다른 데이터를 복구용 저장소(${key})에 따로 보관했어요.`;
}

export const STORE_FULL_NOTICE = '저장 공간이 가득 차서 저장하지 못했어요. 아무것도 바뀌지 않았어요. '
  + '백업 파일을 저장해 두면 데이터를 지킬 수 있어요.';

// The notice about the last load ({ key, text }) or null; each notice is given once.
export function takeLoadNotice() {
  const notice = loadNotice;
  loadNotice = null;
  return notice;
}

// Text that normalising cannot read at all: no JSON, or no state object (a
// list with entries included).
function unreadableState(parsed) {
  const src = stateSource(parsed);
  if (!src) return true;
  return Array.isArray(src) && src.length > 0;
}

// Whether normalising leaves out a stored member that may hold the user's data:
// records that are no list, cases that are no object.
function dropsStoredData(parsed) {
  const src = stateSource(parsed);
  const present = (v) => v !== undefined && v !== null;
  return (present(src.records) && !Array.isArray(src.records)) || (present(src.cases) && !objectOr(src.cases));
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
  pendingRecovery = key ? null : { text, partial };
  loadNotice = { key, text: recoveryNoticeText(key, partial) };
  return key;
}

// For start-up when loading failed: keeps whatever is stored now under the
// recovery key. Gives the key, or null when nothing is stored. When the store
// cannot be read, nothing is saved until it can be and its text is kept.
export async function preserveStoredState() {
  storedText = null;
  let text;
  try {
    text = await readStoredState();
  } catch {
    pendingRecovery = { unread: true, partial: false };
    return null;
  }
  if (text === null || text === undefined || text === '') {
    storedText = '';
    return null;
  }
  return keepForRecovery(text);
}

// Runs before each write: what start-up could not keep yet is kept first.
async function keepPendingRecovery() {
  if (!pendingRecovery) return;
  const { partial } = pendingRecovery;
  const text = pendingRecovery.unread ? await readStoredState() : pendingRecovery.text;
  const key = text ? await keepRecoveryText(text) : null;
  pendingRecovery = null;
  if (key) loadNotice = { key, text: recoveryNoticeText(key, partial) };
}

export async function fetchFirstRunSample() {
  try {
    const url = new URL(samplePackUrl, import.meta.url);
    const res = await fetch(url, { cache: 'no-store' });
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

export async function loadState() {
  const text = await readStoredState();
  noteSetAside();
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
    storedText = text;
    return state;
  }
  storedText = '';
  if ((await readText(SEED_DISABLED_KEY)) === '1') return defaultState();
  if (!seedSampleOnFirstRun) return defaultState();
  const sample = await fetchFirstRunSample();
  if (!sample) return defaultState();
  const state = normalizeState(sample);
  const sampleText = JSON.stringify(state);
  await writeTexts({ put: { [STATE_KEY]: sampleText }, remove: [SEED_DISABLED_KEY] });
  storedText = sampleText;
  return state;
}

// The state as the store holds it, for a page that must show no more than that.
export function storedStateSnapshot() {
  const parsed = storedText ? parseJsonSafe(storedText) : null;
  return parsed && !unreadableState(parsed) ? normalizeState(parsed) : defaultState();
}

// A save that did not reach the store. `full`: for lack of room.
export class SaveFailure extends Error {
  constructor(cause) {
    super(`state not saved: ${textOr(cause?.message, String(cause))}`);
    this.name = 'SaveFailure';
    this.cause = cause;
    this.full = isQuotaError(cause);
    // Set by the handler once the user was told.
    this.shown = false;
  }
}

// `fn(failure)` runs once for each failed write, before the saves that waited
// on it reject; the page takes its state back to storedStateSnapshot there.
export function setSaveFailureHandler(fn) {
  saveFailureHandler = typeof fn === 'function' ? fn : null;
}

function reportSaveFailure(err) {
  const failure = new SaveFailure(err);
  try {
    saveFailureHandler?.(failure);
  } catch {
    // the failure is still reported to the callers
  }
  return failure;
}

// Writes go to the store one at a time. Each writes the whole state of its
// moment, so writes waiting their turn are folded into the newest one, and
// every caller's promise settles when the write that holds its change does.
let writing = false;
let nextWrite = null;

function queueWrite(job) {
  return new Promise((resolve, reject) => {
    const waiters = nextWrite ? nextWrite.waiters : [];
    waiters.push({ resolve, reject });
    nextWrite = { ...job, waiters };
    if (!writing) pumpWrites();
  });
}

async function pumpWrites() {
  writing = true;
  while (nextWrite) {
    const job = nextWrite;
    nextWrite = null;
    try {
      await keepPendingRecovery();
      await writeTexts({ put: job.put, remove: job.remove });
      storedText = job.storedText;
      for (const w of job.waiters) w.resolve(true);
    } catch (err) {
      // Writes that were waiting carry the failed change too: they fail with it.
      const waiters = [...job.waiters, ...(nextWrite ? nextWrite.waiters : [])];
      nextWrite = null;
      const failure = reportSaveFailure(err);
      for (const w of waiters) w.reject(failure);
    }
  }
  writing = false;
}

// Resolves true once the state is stored, false when held back because the
// stored state has not been loaded yet or the page has no store. Rejects with
// a SaveFailure when it could not be stored.
export async function saveState(state) {
  if (!stateLoaded || !hasStore()) return false;
  let text;
  try {
    text = stateText(state);
  } catch (err) {
    // A state JSON cannot hold (nested too deep) is never stored half.
    throw reportSaveFailure(err);
  }
  return queueWrite({ put: { [STATE_KEY]: text }, remove: [SEED_DISABLED_KEY], storedText: text });
}

export async function wipeState() {
  if (!stateLoaded || !hasStore()) return false;
  return queueWrite({ put: { [SEED_DISABLED_KEY]: '1' }, remove: [STATE_KEY], storedText: '' });
}

// The stored application state: its shapes and normalisers (the page's only
// migration), loading, saving and wiping.

import samplePackUrl from '../../public/sample_pack_v7.json?url';
import {
  arrayOr, makeId, nowIso, objectOr, orDefault, parseJsonSafe, setMember, textOr, trimmedText,
} from './util.js';
import { normalizeRecordIntegrity } from './seal.js';
import {
  RECOVERY_STATE_KEY, SEED_DISABLED_KEY, localStore, readStoredState, removeStoredState,
  writeStoredState,
} from './native.js';
import { normalizeActor, normalizeNamedActors } from './parties.js';

export * from './native.js';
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

// --- loading, saving, wiping ------------------------------------------------------

// Saving and wiping stay off until start-up has put the loaded state in place
// (markStateLoaded): a save before that would write the empty start-up state
// over the stored records.
let stateLoaded = false;
// Unreadable stored text that still has to be kept under a recovery key.
let pendingRecoveryText = null;
let pendingRecoveryPartial = false;
// What the page should tell the user about the last load, once.
let loadNotice = null;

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

function writeRecovery(text) {
  const store = localStore();
  if (!store) return null;
  const existing = store.getItem(RECOVERY_STATE_KEY);
  let key = RECOVERY_STATE_KEY;
  if (existing !== null && existing !== text) {
    key = `${RECOVERY_STATE_KEY}_${Date.now()}`;
    for (let n = 1; store.getItem(key) !== null && store.getItem(key) !== text; n += 1) {
      key = `${RECOVERY_STATE_KEY}_${Date.now()}_${n}`;
    }
  }
  store.setItem(key, text);
  return key;
}

// Keeps the given stored text under a recovery key; when that fails, saving is
// held back until it succeeds.
function keepForRecovery(text, partial = false) {
  let key = null;
  try {
    key = writeRecovery(text);
  } catch {
    key = null;
  }
  pendingRecoveryText = key ? null : text;
  pendingRecoveryPartial = partial;
  loadNotice = { key, text: recoveryNoticeText(key, partial) };
  return key;
}

// For start-up when loading failed: keeps whatever is stored now under the
// recovery key. Gives the key, or null when nothing is stored.
export async function preserveStoredState() {
  let text = null;
  try {
    text = await readStoredState();
  } catch {
    text = null;
  }
  if (text === null || text === undefined || text === '') return null;
  return keepForRecovery(text);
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

export async function loadState() {
  const text = await readStoredState();
  if (text) {
    const parsed = parseJsonSafe(text);
    if (unreadableState(parsed)) {
      keepForRecovery(text);
      return defaultState();
    }
    let state;
    try {
      state = normalizeState(parsed);
    } catch (err) {
      keepForRecovery(text);
      throw err;
    }
    // Each member is read on its own: the rest still loads, and the original
    // text is kept for what was left out.
    if (dropsStoredData(parsed)) keepForRecovery(text, true);
    return state;
  }
  const store = localStore();
  if (store && store.getItem(SEED_DISABLED_KEY) === '1') return defaultState();
  if (!seedSampleOnFirstRun) return defaultState();
  const sample = await fetchFirstRunSample();
  if (!sample) return defaultState();
  const state = normalizeState(sample);
  await writeStoredState(JSON.stringify(state));
  if (store) store.removeItem(SEED_DISABLED_KEY);
  return state;
}

// Resolves true when written, false when held back because the stored state has
// not been loaded yet.
export async function saveState(state) {
  if (!stateLoaded) return false;
  const store = localStore();
  if (!store) return false;
  if (pendingRecoveryText !== null) {
    const key = writeRecovery(pendingRecoveryText);
    pendingRecoveryText = null;
    loadNotice = { key, text: recoveryNoticeText(key, pendingRecoveryPartial) };
  }
  store.removeItem(SEED_DISABLED_KEY);
  await writeStoredState(JSON.stringify(normalizeState(state)));
  return true;
}

export async function wipeState() {
  if (!stateLoaded) return false;
  const store = localStore();
  if (!store) return false;
  await removeStoredState();
  store.setItem(SEED_DISABLED_KEY, '1');
  return true;
}

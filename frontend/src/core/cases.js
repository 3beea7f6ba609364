import { textOr } from './util.js';
// Case membership and party helpers: which records a case holds, its events
// in time order, the open case and the case list order.

const own = (obj, key) => obj !== null && typeof obj === 'object' && Object.prototype.hasOwnProperty.call(obj, key);
const listOf = (v) => (Array.isArray(v) ? v : []);
const mapOf = (v) => (v !== null && typeof v === 'object' ? v : {});

export const OTHER_NAME_CHOICE = '__OTHER__';

// How many records a case gathers unless it says otherwise, and the most.
export const DEFAULT_MAX_RESULTS = 80;
export const MAX_RESULTS_LIMIT = 400;

export function sameActor(a, b) {
  const pa = a || {};
  const pb = b || {};
  return textOr(pa.type) === textOr(pb.type) && textOr(pa.name).trim() === textOr(pb.name).trim();
}

// A copy of the list with the party appended, unless its name is empty or an
// equal party is already there.
export function addActor(list, party) {
  const out = Array.isArray(list) ? [...list] : [];
  const p = party || {};
  const name = textOr(p.name).trim();
  if (!name) return out;
  const next = { type: p.type, name };
  if (out.some((q) => sameActor(q, next))) return out;
  out.push(next);
  return out;
}

export function resolveNameChoice(choice, typed) {
  const c = textOr(choice).trim();
  return c === '' || c === OTHER_NAME_CHOICE ? textOr(typed).trim() : c;
}

// The record's actor, then its related parties; a missing type reads as
// 외부인, names trimmed, empty names and repeats left out.
export function recordParties(record) {
  const r = record || {};
  const out = [];
  for (const p of [r.actor, ...listOf(r.related)]) {
    if (!p || typeof p !== 'object') continue;
    const party = {
      type: p.type === null || p.type === undefined ? '외부인' : p.type,
      name: textOr(p.name).trim(),
    };
    if (!party.name || out.some((q) => sameActor(q, party))) continue;
    out.push(party);
  }
  return out;
}

// The case's record ids as texts; a missing or damaged list is empty.
export function caseRecordIds(caseItem) {
  return listOf(caseItem && caseItem.recordIds).map((v) => textOr(v));
}

const byTs = (a, b) => {
  const x = textOr(a.ts);
  const y = textOr(b.ts);
  return x < y ? -1 : x > y ? 1 : 0;
};

// The records that the case holds, by time ascending (stable); ids of records
// that no longer exist are passed over.
export function caseRecords(records, caseItem) {
  const ids = new Set(caseRecordIds(caseItem));
  if (!ids.size) return [];
  return listOf(records).filter((r) => r && ids.has(textOr(r.id))).sort(byTs);
}

export function casesWithRecord(record, cases) {
  const id = record && record.id;
  return Object.values(mapOf(cases)).filter((c) => c && Array.isArray(c.recordIds) && c.recordIds.includes(id));
}

// The case's records, steps and guides (dismissed ones left out) as one list
// by time; at equal times records come before steps and steps before guides.
export function caseEvents(caseItem, records) {
  const c = caseItem || {};
  const scores = mapOf(c.scoreByRecordId);
  const components = mapOf(c.componentsByRecordId);
  const recordEvents = caseRecords(records, c).map((record) => {
    const ev = { kind: 'record', ts: textOr(record.ts), record };
    if (own(scores, record.id) && scores[record.id] !== undefined) ev.score = scores[record.id];
    if (own(components, record.id)) ev.components = components[record.id];
    return ev;
  });
  const stepEvents = listOf(c.steps).filter((s) => s && typeof s === 'object')
    .map((step) => ({ kind: 'step', ts: textOr(step.ts), step })).sort(byTs);
  const advisorEvents = listOf(c.advisors)
    .filter((a) => a && typeof a === 'object' && a.state !== 'dismissed')
    .map((advisor) => ({ kind: 'advisor', ts: textOr(advisor.ts), advisor })).sort(byTs);
  const events = [...recordEvents, ...stepEvents, ...advisorEvents].sort(byTs);
  return { events, hasRange: caseHasRange(c) };
}

export function caseHasRange(caseItem) {
  const c = caseItem || {};
  return textOr(c.timeFrom) !== '' || textOr(c.timeTo) !== '';
}

// The state's case under `id` (an own member of its cases that is an object),
// or null.
export function caseById(state, id) {
  if (id === null || id === undefined) return null;
  const cases = mapOf(state && state.cases);
  const c = own(cases, id) ? cases[id] : null;
  return c !== null && typeof c === 'object' ? c : null;
}

// The case named by the state's `selectedCaseId`, or null.
export function selectedCase(state) {
  return caseById(state, state && state.selectedCaseId);
}

// All case ids of the state, newest `createdAt` first (stable).
export function caseIdsNewestFirst(state) {
  const cases = mapOf(state && state.cases);
  return Object.keys(cases)
    .map((id, i) => ({ id, at: textOr(cases[id] && cases[id].createdAt), i }))
    .sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : a.i - b.i))
    .map((e) => e.id);
}

// The stored state's shapes and normalisers: the page's only migration, and
// the compact texts a state is stored as.

import {
  arrayOr, makeId, nowIso, objectOr, orDefault, setMember, textOr, trimmedText,
} from './util.js';
import { normalizeRecordIntegrity } from './seal.js';
import { normalizeNamedActors } from './parties.js';
import { RECORD_MEMBERS, normalRecordMembers } from './recordfields.js';
import { mapInParts } from './pause.js';

export const STATE_VERSION = 10;
export const caseStatuses = ['진행중', '답변 준비', '종결'];

// --- parties, steps, guides, cases, records ------------------------------------------

export function normalizeRecord(value) {
  return normalizeRecordIntegrity(normalRecordMembers(objectOr(value) || {}));
}

function normalizeStep(value) {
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

export function stateSource(value) {
  const o = objectOr(value);
  if (o && objectOr(o.state)) return o.state;
  return o;
}

function normalizeStateWith(value, records) {
  const state = defaultState();
  const src = stateSource(value);
  if (!src) return state;
  state.tab = src.tab === 'cases' ? 'cases' : 'records';
  state.selectedCaseId = typeof src.selectedCaseId === 'string' ? src.selectedCaseId : null;
  state.records = records(arrayOr(src.records));
  const cases = objectOr(src.cases);
  if (cases) {
    for (const key of Object.keys(cases)) setMember(state.cases, key, normalizeCase(cases[key], key));
  }
  return state;
}

export function normalizeState(value) {
  return normalizeStateWith(value, (list) => list.map(normalizeRecord));
}

// normalizeState with `pause` between records (a restore's or a backup's
// thousands of them).
export async function normalizeStateInParts(value, pause) {
  const src = stateSource(value);
  const records = await mapInParts(src ? arrayOr(src.records) : [], (r) => normalizeRecord(r), pause);
  return normalizeStateWith(value, () => records);
}

// The state's stored text: JSON.stringify(normalizeState(state)), with each
// record's text kept from the last time it was written while the record is
// the same object with the same members. Records are replaced, never changed
// in place, when they change (a seal, an amendment, a re-verification), so a
// save of 20,000 records normalises only the ones that are new.
const recordTexts = new WeakMap();

// Whether `o` still holds the member values `m` (in RECORD_MEMBERS order).
function sameMembers(m, o) {
  for (let i = 0; i < RECORD_MEMBERS.length; i += 1) if (m[i] !== o[RECORD_MEMBERS[i]]) return false;
  return true;
}

// The record's compact JSON and id as normalizeRecord gives them.
export function recordEntry(value) {
  const o = objectOr(value);
  // Only a record that normalises to itself every time: with its own id and
  // time (else new ones are made) and a chain of revisions.
  const keep = o && typeof o.id === 'string' && o.id !== '' && typeof o.ts === 'string' && o.ts !== ''
    && objectOr(o.integrity) && Array.isArray(o.integrity.revisions) && o.integrity.revisions.length > 0;
  if (!keep) {
    const record = normalizeRecord(value);
    return { id: record.id, text: JSON.stringify(record) };
  }
  const held = recordTexts.get(o);
  const revisions = o.integrity.revisions.length;
  if (held && held.revisions === revisions && sameMembers(held.members, o)) return held;
  const record = normalizeRecord(o);
  const entry = { id: record.id, text: JSON.stringify(record), revisions, members: RECORD_MEMBERS.map((k) => o[k]) };
  recordTexts.set(o, entry);
  return entry;
}

// Writes the stored text of each record ahead of a save, with `pause` between
// records, so that the save of a state with thousands of new records (a
// restore) finds their texts written.
export async function keepRecordTexts(records, pause) {
  for (const record of arrayOr(records)) {
    recordEntry(record);
    await pause();
  }
}

// Takes `text` as the stored text of `record`, a record that normalizeRecord
// has just given and whose JSON is that text.
export function keepRecordText(record, text) {
  const o = objectOr(record);
  if (!o || !objectOr(o.integrity) || !Array.isArray(o.integrity.revisions)) return;
  recordTexts.set(o, { id: o.id, text, revisions: o.integrity.revisions.length, members: RECORD_MEMBERS.map((k) => o[k]) });
}

// Joined by concatenation, so that the whole text shares the kept record
// texts instead of copying them.
function recordsText(records) {
  let text = '[';
  for (let i = 0; i < records.length; i += 1) text += (i ? ',' : '') + recordEntry(records[i]).text;
  return `${text}]`;
}

// The state without its records, normalised (cases included).
export function stateShape(value) {
  const src = stateSource(value);
  return normalizeState(src ? { ...src, state: undefined, records: [] } : value);
}

export function stateText(value) {
  const src = stateSource(value);
  const records = src ? arrayOr(src.records) : [];
  const shape = stateShape(value);
  let text = '';
  for (const k of Object.keys(shape)) {
    if (shape[k] === undefined) continue;
    text += `${text ? ',' : ''}${JSON.stringify(k)}:${k === 'records' ? recordsText(records) : JSON.stringify(shape[k])}`;
  }
  return `{${text}}`;
}

// Text that normalising cannot read at all: no JSON, or no state object (a
// list with entries included).
export function unreadableState(parsed) {
  const src = stateSource(parsed);
  if (!src) return true;
  return Array.isArray(src) && src.length > 0;
}

// Whether normalising leaves out a stored member that may hold the user's data:
// records that are no list, cases that are no object.
export function dropsStoredData(parsed) {
  const src = stateSource(parsed);
  const present = (v) => v !== undefined && v !== null;
  return (present(src.records) && !Array.isArray(src.records)) || (present(src.cases) && !objectOr(src.cases));
}

// The state kept in IndexedDB entries: one per record (its compact JSON,
// under its id), one per case (under its map key) and the layout (the tab, the
// selected case and the order of both). Splitting a state into entries,
// reading them back one by one, and the move from the one-text layout that
// older versions wrote.

import { arrayOr, objectOr, parseJsonSafe, setMember, textOr } from './util.js';
import {
  CASE_PREFIX, LAYOUT_KEY, MOVED_FROM_KEY, RECORD_PREFIX, STATE_KEY, readValues, removeIfHeld, writeTexts,
} from './store.js';
import {
  STATE_VERSION, dropsStoredData, normalizeState, recordEntry, stateShape, stateSource, unreadableState,
} from './shape.js';
import { bothLayoutsNoticeText, recoveryNoticeText } from './storenotices.js';

// Entry keys are unique: a second record with the same id gets a suffix.
function uniqueKey(used, id) {
  let key = id;
  for (let n = 2; used.has(key); n += 1) key = `${id}\u0000${n}`;
  used.add(key);
  return key;
}

function layoutText(shape, recordKeys, caseKeys) {
  return JSON.stringify({
    v: STATE_VERSION, tab: shape.tab, selectedCaseId: shape.selectedCaseId, records: recordKeys, cases: caseKeys,
  });
}

// The entries (key → text) that hold `value` as normalizeState gives it. The
// record texts are the kept ones (recordEntry), so this costs what is new.
export function stateEntries(value) {
  const src = stateSource(value);
  const records = src ? arrayOr(src.records) : [];
  const shape = stateShape(value);
  const entries = new Map();
  const used = new Set();
  const recordKeys = records.map((record) => {
    const entry = recordEntry(record);
    const key = uniqueKey(used, entry.id);
    // The entry key is kept with the record's text: the same string each save.
    if (key !== entry.id) entries.set(RECORD_PREFIX + key, entry.text);
    else {
      if (entry.entryKey === undefined) entry.entryKey = RECORD_PREFIX + key;
      entries.set(entry.entryKey, entry.text);
    }
    return key;
  });
  const caseKeys = Object.keys(shape.cases);
  for (const key of caseKeys) entries.set(CASE_PREFIX + key, JSON.stringify(shape.cases[key]));
  entries.set(LAYOUT_KEY, layoutText(shape, recordKeys, caseKeys));
  return entries;
}

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function readLayout(value) {
  const layout = typeof value === 'string' ? parseJsonSafe(value) : null;
  const keys = (list) => Array.isArray(list) && list.every((k) => typeof k === 'string');
  return isPlainObject(layout) && keys(layout.records) && keys(layout.cases) ? layout : null;
}

// The entry's parsed value when it is a stored record or case, else null.
function readEntry(value) {
  const parsed = typeof value === 'string' ? parseJsonSafe(value) : null;
  return isPlainObject(parsed) ? parsed : null;
}

// Reads the state from what readStateEntries gave, each entry on its own.
// Gives { state (null when nothing is stored), stored (entry key → text, what
// the store holds), keep (values that could not be read, to be kept for
// recovery), missing (entries the layout names that are absent) }.
export function readEntryState(held) {
  const records = new Map(held.records);
  const cases = new Map(held.cases);
  const stored = new Map();
  const keep = [];
  if (held.layout === undefined && records.size === 0 && cases.size === 0) {
    return { state: null, stored, keep, missing: 0 };
  }
  let layout = readLayout(held.layout);
  if (layout) stored.set(LAYOUT_KEY, held.layout);
  else {
    // Without a readable layout every entry still loads, in key order.
    if (held.layout !== undefined) keep.push(held.layout);
    layout = { tab: 'records', selectedCaseId: null, records: [...records.keys()], cases: [...cases.keys()] };
  }
  let missing = 0;
  const take = (map, prefix, key) => {
    if (!map.has(key)) {
      missing += 1;
      return null;
    }
    const value = map.get(key);
    // An entry that cannot be read is replaced by the next save, once kept.
    stored.set(prefix + key, value);
    const entry = readEntry(value);
    if (!entry) keep.push(value);
    return entry;
  };
  const source = { tab: layout.tab, selectedCaseId: layout.selectedCaseId, records: [], cases: {} };
  for (const key of layout.records) {
    const record = take(records, RECORD_PREFIX, key);
    if (record) source.records.push(record);
  }
  for (const key of layout.cases) {
    const item = take(cases, CASE_PREFIX, key);
    if (item) setMember(source.cases, key, item);
  }
  return { state: normalizeState(source), stored, keep, missing };
}

function listedKeys(entries, prefix) {
  const layout = readLayout(entries.get(LAYOUT_KEY));
  return layout ? layout[prefix === RECORD_PREFIX ? 'records' : 'cases'] : [];
}

// The state that `entries` (key → text, as stateEntries makes them) hold.
export function stateFromEntries(entries) {
  const held = {
    layout: entries.get(LAYOUT_KEY),
    records: listedKeys(entries, RECORD_PREFIX).map((k) => [k, entries.get(RECORD_PREFIX + k)]),
    cases: listedKeys(entries, CASE_PREFIX).map((k) => [k, entries.get(CASE_PREFIX + k)]),
  };
  return readEntryState(held).state || normalizeState(null);
}

// The one text that the entries stand for: JSON.stringify of the state they
// hold, for entries written by stateEntries.
export function assembledStateText(entries) {
  const layout = readLayout(entries.get(LAYOUT_KEY)) || { tab: 'records', selectedCaseId: null, records: [], cases: [] };
  const text = (v) => (typeof v === 'string' ? v : JSON.stringify(v ?? null));
  const records = layout.records.map((k) => text(entries.get(RECORD_PREFIX + k))).join(',');
  const cases = layout.cases.map((k) => `${JSON.stringify(k)}:${text(entries.get(CASE_PREFIX + k))}`).join(',');
  return `{"v":${STATE_VERSION},"tab":${JSON.stringify(layout.tab)},"selectedCaseId":${JSON.stringify(layout.selectedCaseId)},`
    + `"records":[${records}],"cases":{${cases}}}`;
}

// What tells one stored one-text state from another: its length and an
// FNV-1a hash of its code units.
export function textDigest(text) {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
  return `${text.length}:${(h >>> 0).toString(16).padStart(8, '0')}`;
}

// The entries of a one-text state, each member as it was stored (not
// normalised again), so that loading them gives what loading the text gave.
function entriesOfText(parsed) {
  const src = stateSource(parsed);
  const entries = new Map();
  const used = new Set();
  const recordKeys = arrayOr(src.records).map((raw, i) => {
    const o = objectOr(raw);
    const id = (o && (textOr(objectOr(o.integrity)?.recordId) || textOr(o.id))) || `#${i + 1}`;
    const key = uniqueKey(used, id);
    entries.set(RECORD_PREFIX + key, JSON.stringify(raw));
    return key;
  });
  const cases = objectOr(src.cases) || {};
  const caseKeys = Object.keys(cases);
  for (const key of caseKeys) entries.set(CASE_PREFIX + key, JSON.stringify(cases[key]));
  entries.set(LAYOUT_KEY, layoutText(normalizeState({ tab: src.tab, selectedCaseId: src.selectedCaseId }), recordKeys, caseKeys));
  return entries;
}

// What the store holds in entries now (key → value), as readStateEntries gave it.
function heldEntries(held) {
  const out = new Map();
  if (held.layout !== undefined) out.set(LAYOUT_KEY, held.layout);
  for (const [k, v] of held.records) out.set(RECORD_PREFIX + k, v);
  for (const [k, v] of held.cases) out.set(CASE_PREFIX + k, v);
  return out;
}

function sameEntries(a, b) {
  if (a.size !== b.size) return false;
  for (const [k, v] of a) if (b.get(k) !== v) return false;
  return true;
}

// Moves the one-text state (held.oneText) into entries. The entries are
// written, read back and compared, and only then is the text removed; until
// then a new start finds the text again and moves it again. Where the store
// held entries already, the newer of the two is kept and the other goes under
// a recovery key first: the text is the newer one unless it is the very text
// that was moved before (the digest kept with the entries). Gives { notes }:
// what to tell the user ({ key, text }).
export async function moveOneText(held) {
  const text = held.oneText;
  const notes = [];
  // A value of the wrong kind, or text no state can be read from: kept as it
  // is under a recovery key, in the same step that removes it.
  const parsed = typeof text === 'string' ? parseJsonSafe(text) : null;
  if (typeof text !== 'string' || unreadableState(parsed)) {
    const [key] = await writeTexts({ remove: [STATE_KEY], keep: [text] });
    notes.push({ key, text: recoveryNoticeText(key) });
    return { notes };
  }
  const entries = entriesOfText(parsed);
  const current = heldEntries(held);
  const digest = textDigest(text);
  const keep = [];
  if (current.size > 0) {
    if (held.movedFrom === digest) {
      // The text was moved before and its removal did not happen: the entries
      // are the newer (or the same) state.
      if (sameEntries(entries, current)) {
        await removeIfHeld(STATE_KEY, text);
        return { notes };
      }
      const [key] = await writeTexts({ remove: [STATE_KEY], keep: [text] });
      notes.push({ key, text: bothLayoutsNoticeText(key) });
      return { notes };
    }
    // Written after the entries (by an older version): the text is newer.
    keep.push(assembledStateText(current));
  }
  if (dropsStoredData(parsed)) keep.push(text);
  const stale = [...current.keys()].filter((k) => !entries.has(k));
  const kept = await writeTexts({ put: new Map([...entries, [MOVED_FROM_KEY, digest]]), remove: stale, keep });
  const back = await readValues([...entries.keys()]);
  for (const [key, value] of entries) {
    if (back.get(key) !== value) throw new Error(`the moved state did not read back equal (${key})`);
  }
  try {
    await removeIfHeld(STATE_KEY, text);
  } catch {
    // left for the next start, which finds it moved already
  }
  if (current.size > 0) notes.push({ key: kept[0], text: bothLayoutsNoticeText(kept[0]) });
  if (dropsStoredData(parsed)) {
    const key = kept[kept.length - 1];
    notes.push({ key, text: recoveryNoticeText(key, true) });
  }
  return { notes };
}

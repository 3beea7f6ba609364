// The state kept in IndexedDB entries: one per record (its compact JSON,
// under its id), one per case (under its map key) and the layout (the tab, the
// selected case and the order of both). Splitting a state into entries,
// reading them back one by one, and the move from the one-text layout that
// older versions wrote.

import { arrayOr, objectOr, parseJsonSafe, setMember, textOr } from './util.js';
import {
  CASE_PREFIX, LAYOUT_KEY, LAYOUT_KEYS, MOVED_FROM_KEY, RECORD_PREFIX, SPARE_LAYOUT_KEY, STATE_KEY, readValues,
  removeIfHeld, writeTexts,
} from './store.js';
import {
  STATE_VERSION, dropsStoredData, keepRecordText, normalizeState, recordEntry, stateShape, stateSource,
  unreadableState,
} from './shape.js';
import { bothLayoutsNoticeText, recoveryNoticeText } from './storenotices.js';

// Entry keys are unique: a second record with the same id gets a suffix.
function uniqueKey(used, id) {
  let key = id;
  for (let n = 2; used.has(key); n += 1) key = `${id}\u0000${n}`;
  used.add(key);
  return key;
}

// Entries that a save writes carry the save's number in their key, after this
// mark: an entry is never written over, so what a committed layout names stays
// as it is whatever a later save leaves behind. Keys without it (written by
// the move from the one-text state, or by older versions) count as number 0.
const SAVE_MARK = '\u0000@';

function keySave(suffix) {
  const at = suffix.lastIndexOf(SAVE_MARK);
  if (at < 0) return 0;
  const n = parseInt(suffix.slice(at + SAVE_MARK.length), 10);
  return Number.isSafeInteger(n) && n > 0 ? n : 0;
}

// A case entry's map key: its key without the save's mark.
function caseMapKey(suffix) {
  const at = suffix.lastIndexOf(SAVE_MARK);
  return at < 0 || keySave(suffix) === 0 ? suffix : suffix.slice(0, at);
}

function layoutText(shape, recordKeys, caseKeys, extra = {}) {
  return JSON.stringify({
    v: STATE_VERSION, tab: shape.tab, selectedCaseId: shape.selectedCaseId, records: recordKeys, cases: caseKeys, ...extra,
  });
}

// The entries (key → text) that hold `value` as normalizeState gives it, in
// the layout of the move (no save numbers). The record texts are the kept ones
// (recordEntry), so this costs what is new.
export function stateEntries(value) {
  const src = stateSource(value);
  const records = src ? arrayOr(src.records) : [];
  const shape = stateShape(value);
  const entries = new Map();
  const used = new Set();
  const recordKeys = records.map((record) => {
    const entry = recordEntry(record);
    const key = uniqueKey(used, entry.id);
    entries.set(RECORD_PREFIX + key, entry.text);
    return key;
  });
  const caseKeys = Object.keys(shape.cases);
  for (const key of caseKeys) entries.set(CASE_PREFIX + key, JSON.stringify(shape.cases[key]));
  entries.set(LAYOUT_KEY, layoutText(shape, recordKeys, caseKeys));
  return entries;
}

// Whether `next` is `loaded` with only its check's time refreshed: the same
// members (the very values re-verification passes on) and the same verdict.
function refreshedOnly(loaded, next) {
  if (loaded === next) return true;
  const a = Object.keys(loaded);
  const b = Object.keys(next);
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) {
    if (a[i] !== b[i]) return false;
    if (a[i] !== 'integrity' && loaded[a[i]] !== next[a[i]]) return false;
  }
  const x = objectOr(loaded.integrity);
  const y = objectOr(next.integrity);
  if (!x || !y) return false;
  const xk = Object.keys(x);
  const yk = Object.keys(y);
  if (xk.length !== yk.length) return false;
  for (let i = 0; i < xk.length; i += 1) {
    if (xk[i] !== yk[i]) return false;
    if (xk[i] !== 'crypto' && x[xk[i]] !== y[xk[i]]) return false;
  }
  const c = objectOr(x.crypto);
  const d = objectOr(y.crypto);
  if (!c || !d) return false;
  const ck = Object.keys(c);
  const dk = Object.keys(d);
  if (ck.length !== dk.length) return false;
  for (let i = 0; i < ck.length; i += 1) {
    if (ck[i] !== dk[i]) return false;
    if (ck[i] !== 'verifiedAt' && c[ck[i]] !== d[ck[i]]) return false;
  }
  return true;
}

// What a save of `value` stores, taken at once (cases change in place): its
// records, its shape (cases normalised) and each case's text. Throws for a
// state JSON cannot hold.
export function snapshotState(value) {
  const src = stateSource(value);
  const shape = stateShape(value);
  const caseTexts = Object.keys(shape.cases).map((key) => JSON.stringify(shape.cases[key]));
  return { records: src ? arrayOr(src.records).slice() : [], shape, caseTexts };
}

// What a committed store holds, for the next save to compare with: `entries`
// (key → text, the layout under its slot), `save` (its number), `layoutKey`,
// `loaded` (record id → { record, text }: the records as start-up loaded them
// with their stored text, whose re-verified copies are written only when more
// than the check's time changed).
// `ids` maps record entry keys to their records' ids.
export function committedStore(entries, save, layoutKey, loaded = new Map(), ids = new Map()) {
  const recordKeyOf = new Map();
  const caseOf = new Map();
  for (const [key, id] of ids) if (entries.has(key) && !recordKeyOf.has(id)) recordKeyOf.set(id, key);
  for (const [key, text] of entries) if (key.startsWith(CASE_PREFIX)) caseOf.set(key, text);
  const layout = readLayout(entries.get(layoutKey));
  const caseKeyOf = new Map();
  if (layout) layout.cases.forEach((mapKey, i) => caseKeyOf.set(mapKey, CASE_PREFIX + layout.caseEntries[i]));
  return { entries, save, layoutKey, loaded, recordKeyOf, caseKeyOf, caseOf };
}

// The entries a save numbered `save` stores for `value`, over what `committed`
// holds: an entry whose text is stored already keeps its key, any other gets a
// new key; the layout goes to the slot the committed one is not in and lists,
// as `retired`, the keys the store no longer needs (with `retire`, keys left
// from earlier saves), which go once this save has committed.
// Gives { entries, put, retired, layoutKey, ids (record entry key → id) }.
export function planEntries(snapshot, committed, save, retire = []) {
  const { records, shape, caseTexts } = snapshot;
  const entries = new Map();
  const ids = new Map();
  const put = new Map();
  const usedKeys = new Set();
  const recordKeys = [];
  for (const record of records) {
    let entry = null;
    const o = objectOr(record);
    const loaded = o && typeof o.id === 'string' ? committed.loaded.get(o.id) : undefined;
    if (loaded && refreshedOnly(loaded.record, o)) entry = { id: o.id, text: loaded.text };
    else entry = recordEntry(record);
    // The stored text is the very string kept for the record: one look-up by id.
    let key = committed.recordKeyOf.get(entry.id);
    if (key === undefined || usedKeys.has(key) || committed.entries.get(key) !== entry.text) {
      key = RECORD_PREFIX + uniqueKey(usedKeys, `${entry.id}${SAVE_MARK}${save}`);
      put.set(key, entry.text);
    } else usedKeys.add(key);
    entries.set(key, entry.text);
    ids.set(key, entry.id);
    recordKeys.push(key.slice(RECORD_PREFIX.length));
  }
  const caseKeys = Object.keys(shape.cases);
  const caseEntries = caseKeys.map((mapKey, i) => {
    const text = caseTexts[i];
    let key = committed.caseKeyOf.get(mapKey);
    if (key === undefined || committed.caseOf.get(key) !== text) {
      key = `${CASE_PREFIX}${mapKey}${SAVE_MARK}${save}`;
      put.set(key, text);
    }
    entries.set(key, text);
    return key.slice(CASE_PREFIX.length);
  });
  const retired = new Set(retire);
  for (const key of committed.entries.keys()) {
    if ((key.startsWith(RECORD_PREFIX) || key.startsWith(CASE_PREFIX)) && !entries.has(key)) retired.add(key);
  }
  for (const key of entries.keys()) retired.delete(key);
  const layoutKey = committed.layoutKey === LAYOUT_KEY ? SPARE_LAYOUT_KEY : LAYOUT_KEY;
  const text = layoutText(shape, recordKeys, caseKeys, { caseEntries, save, retired: [...retired] });
  entries.set(layoutKey, text);
  put.set(layoutKey, text);
  return { entries, put, retired: [...retired], layoutKey, ids };
}

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The layout's parsed value, or null when it is none. `caseEntries` (the case
// entries' keys) defaults to the map keys, `save` to 0, `retired` to none.
function readLayout(value) {
  const layout = typeof value === 'string' ? parseJsonSafe(value) : null;
  const keys = (list) => Array.isArray(list) && list.every((k) => typeof k === 'string');
  if (!isPlainObject(layout) || !keys(layout.records) || !keys(layout.cases)) return null;
  const caseEntries = keys(layout.caseEntries) && layout.caseEntries.length === layout.cases.length
    ? layout.caseEntries : layout.cases;
  const save = Number.isSafeInteger(layout.save) && layout.save > 0 ? layout.save : 0;
  return { ...layout, caseEntries, save, retired: keys(layout.retired) ? layout.retired : [] };
}

// The entry's parsed value when it is a stored record or case, else null.
function readEntry(value) {
  const parsed = typeof value === 'string' ? parseJsonSafe(value) : null;
  return isPlainObject(parsed) ? parsed : null;
}

// Whether loading must rebuild a stored record rather than read it: no id, or
// an integrity envelope that is no envelope or holds no revisions. (A record
// of an older shape, without any envelope, is given one as it always was.)
function rebuiltOnLoad(record) {
  if (typeof record.id !== 'string' || record.id === '') return true;
  if (record.integrity === undefined) return false;
  const env = record.integrity;
  return !isPlainObject(env) || !Array.isArray(env.revisions) || env.revisions.length === 0;
}

// The id a stored record goes by: its chain's, else its own.
function storedRecordId(record) {
  return textOr(objectOr(record.integrity)?.recordId) || textOr(record.id);
}

// Reads the state from what readStateEntries gave, each entry on its own. The
// layout read is the newest one whose entries are all there (a save that did
// not finish leaves its layout short of some); entries that only a save which
// did not finish, or an older layout, names are left out and go at the next
// save. Entries no layout names load after the named ones, each record id and
// each case key once. Gives { state (null when nothing is stored), stored
// (entry key → text, what the store holds for that state, the layout under
// its slot), layoutKey, save (its number), latest (the highest save number
// seen), keep (values that could not be read, or copies that were left out,
// to be kept for recovery), ids (record entry key → id), missing (entries the layout names that are
// absent), unnamed, duplicates, rebuilt (counts), unfinished (whether a save
// that did not finish left entries), leftover (keys to remove), loaded
// (record id → { record, text } for records whose text is as loading gives it) }.
export function readEntryState(held) {
  const records = new Map(held.records);
  const cases = new Map(held.cases);
  const stored = new Map();
  const keep = [];
  const layouts = held.layouts || (held.layout !== undefined ? [[LAYOUT_KEY, held.layout]] : []);
  const out = {
    state: null, stored, layoutKey: null, save: 0, latest: 0, keep, missing: 0, unnamed: 0, duplicates: 0,
    rebuilt: 0, unfinished: false, leftover: [], loaded: new Map(), ids: new Map(),
  };
  if (layouts.length === 0 && records.size === 0 && cases.size === 0) return out;

  const readable = [];
  for (const [key, value] of layouts) {
    const layout = readLayout(value);
    if (layout) readable.push({ key, value, layout });
    else keep.push({ value, why: 'unreadable' });
  }
  readable.sort((a, b) => b.layout.save - a.layout.save);
  const whole = (l) => l.records.every((k) => records.has(k)) && l.caseEntries.every((k) => cases.has(k));
  const chosen = readable.find((c) => whole(c.layout)) || readable[0] || null;
  let layout;
  const named = new Set();
  if (chosen) {
    layout = chosen.layout;
    stored.set(chosen.key, chosen.value);
    out.layoutKey = chosen.key;
    out.save = layout.save;
  } else {
    // Without a readable layout every entry still loads, in key order.
    layout = { tab: 'records', selectedCaseId: null, records: [], cases: [], caseEntries: [], save: 0, retired: [] };
  }
  for (const k of layout.records) named.add(RECORD_PREFIX + k);
  for (const k of layout.caseEntries) named.add(CASE_PREFIX + k);
  // Entries of another layout or of a save that did not finish, and those the
  // chosen layout retired: not part of the stored state.
  const gone = new Set(layout.retired);
  for (const other of readable) {
    out.latest = Math.max(out.latest, other.layout.save);
    if (other === chosen) continue;
    if (other.layout.save > layout.save) out.unfinished = true;
    for (const k of other.layout.records) gone.add(RECORD_PREFIX + k);
    for (const k of other.layout.caseEntries) gone.add(CASE_PREFIX + k);
  }
  const all = [...[...records.keys()].map((k) => RECORD_PREFIX + k), ...[...cases.keys()].map((k) => CASE_PREFIX + k)];
  for (const key of all) {
    const n = keySave(key.slice(key.indexOf(':') + 1));
    out.latest = Math.max(out.latest, n);
    if (named.has(key) || !chosen) continue;
    if (n > layout.save) {
      out.unfinished = true;
      gone.add(key);
    }
    if (gone.has(key)) out.leftover.push(key);
  }

  const source = { tab: layout.tab, selectedCaseId: layout.selectedCaseId, records: [], cases: {} };
  const recordKeys = [];
  const ids = new Set();
  const takeRecord = (suffix) => {
    const value = records.get(suffix);
    const key = RECORD_PREFIX + suffix;
    if (stored.has(key)) {
      // Named twice: loaded once, the other mention kept as a copy.
      out.duplicates += 1;
      keep.push({ value, why: 'duplicate' });
      return;
    }
    const record = readEntry(value);
    stored.set(key, value);
    // An entry that cannot be read is replaced by the next save, once kept.
    if (!record) {
      keep.push({ value, why: 'unreadable' });
      return;
    }
    const id = storedRecordId(record);
    if (id && ids.has(id)) {
      // A second entry with an id another holds: kept, and left out.
      out.duplicates += 1;
      keep.push({ value, why: 'duplicate' });
      return;
    }
    if (id) ids.add(id);
    if (rebuiltOnLoad(record)) {
      out.rebuilt += 1;
      keep.push({ value, why: 'rebuilt' });
    }
    source.records.push(record);
    recordKeys.push(key);
  };
  const caseKeys = new Set();
  const takeCase = (suffix, mapKey) => {
    const value = cases.get(suffix);
    const key = CASE_PREFIX + suffix;
    if (stored.has(key) || caseKeys.has(mapKey)) {
      out.duplicates += 1;
      if (!stored.has(key)) {
        stored.set(key, value);
        keep.push({ value, why: 'duplicate' });
      }
      return;
    }
    stored.set(key, value);
    const item = readEntry(value);
    if (!item) {
      keep.push({ value, why: 'unreadable' });
      return;
    }
    caseKeys.add(mapKey);
    setMember(source.cases, mapKey, item);
  };
  for (const suffix of layout.records) {
    if (records.has(suffix)) takeRecord(suffix);
    else out.missing += 1;
  }
  layout.cases.forEach((mapKey, i) => {
    const suffix = layout.caseEntries[i];
    if (cases.has(suffix)) takeCase(suffix, mapKey);
    else out.missing += 1;
  });
  // Entries no layout names: after the named ones, in key order.
  for (const suffix of records.keys()) {
    const key = RECORD_PREFIX + suffix;
    if (named.has(key) || gone.has(key)) continue;
    if (chosen) out.unnamed += 1;
    takeRecord(suffix);
  }
  for (const suffix of cases.keys()) {
    const key = CASE_PREFIX + suffix;
    if (named.has(key) || gone.has(key)) continue;
    if (chosen) out.unnamed += 1;
    takeCase(suffix, caseMapKey(suffix));
  }
  out.state = normalizeState(source);
  // Records whose stored text is the one loading gives them: a save need not
  // write them again while only their check's time changes.
  out.state.records.forEach((record, i) => {
    out.ids.set(recordKeys[i], record.id);
    const text = stored.get(recordKeys[i]);
    if (typeof text === 'string' && JSON.stringify(record) === text) {
      out.loaded.set(record.id, { record, text });
      keepRecordText(record, text);
    }
  });
  return out;
}

// The highest save number in what readStateEntries gave.
export function latestSave(held) {
  let latest = 0;
  for (const [, value] of held.layouts || []) latest = Math.max(latest, readLayout(value)?.save ?? 0);
  for (const [k] of [...held.records, ...held.cases]) latest = Math.max(latest, keySave(k));
  return latest;
}

// The layout's key in `entries` (key → text, as a committed store holds them).
function layoutKeyIn(entries) {
  return LAYOUT_KEYS.find((k) => entries.has(k)) ?? null;
}

// The state that `entries` (key → text, as planEntries or stateEntries make
// them) hold.
export function stateFromEntries(entries) {
  const layoutKey = layoutKeyIn(entries);
  const layout = readLayout(entries.get(layoutKey));
  if (!layout) return normalizeState(null);
  const source = { tab: layout.tab, selectedCaseId: layout.selectedCaseId, records: [], cases: {} };
  for (const k of layout.records) {
    const record = readEntry(entries.get(RECORD_PREFIX + k));
    if (record) source.records.push(record);
  }
  layout.cases.forEach((mapKey, i) => {
    const item = readEntry(entries.get(CASE_PREFIX + layout.caseEntries[i]));
    if (item) setMember(source.cases, mapKey, item);
  });
  return normalizeState(source);
}

// The one text that the entries stand for: JSON.stringify of the state they
// hold, for entries written by planEntries or stateEntries.
export function assembledStateText(entries) {
  const layout = readLayout(entries.get(layoutKeyIn(entries)))
    || { tab: 'records', selectedCaseId: null, records: [], cases: [], caseEntries: [] };
  const text = (v) => (typeof v === 'string' ? v : JSON.stringify(v ?? null));
  const records = layout.records.map((k) => text(entries.get(RECORD_PREFIX + k))).join(',');
  const cases = layout.cases.map((k, i) => `${JSON.stringify(k)}:${text(entries.get(CASE_PREFIX + layout.caseEntries[i]))}`).join(',');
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
function entriesOfText(parsed, save) {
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
  entries.set(LAYOUT_KEY, layoutText(normalizeState({ tab: src.tab, selectedCaseId: src.selectedCaseId }), recordKeys,
    caseKeys, save ? { save } : {}));
  return entries;
}

// What the store holds in entries now (key → value), as readStateEntries gave it.
function heldEntries(held) {
  const out = new Map();
  for (const [k, v] of held.layouts || []) out.set(k, v);
  if (!held.layouts && held.layout !== undefined) out.set(LAYOUT_KEY, held.layout);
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
  const entries = entriesOfText(parsed, latestSave(held) + 1);
  const current = heldEntries(held);
  const digest = textDigest(text);
  const keep = [];
  if (current.size > 0) {
    if (held.movedFrom === digest) {
      // The text was moved before and its removal did not happen: the entries
      // are the newer (or the same) state.
      if (sameEntries(entriesOfText(parsed, readLayout(held.layout)?.save), current)) {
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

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
  const digits = /^[0-9]+/.exec(suffix.slice(at + SAVE_MARK.length));
  const n = digits ? Number(digits[0]) : 0;
  return validSave(n) && n > 0 ? n : 0;
}

// Save numbers stay far below where adding one stops changing them.
const SAVE_LIMIT = 2 ** 52;
const validSave = (n) => Number.isSafeInteger(n) && n >= 0 && n < SAVE_LIMIT;

// A case entry's map key: its key without the save's mark.
function caseMapKey(suffix) {
  const at = suffix.lastIndexOf(SAVE_MARK);
  return at < 0 || keySave(suffix) === 0 ? suffix : suffix.slice(0, at);
}

function layoutText(shape, recordKeys, caseKeys, extra = {}) {
  return sealLayout(JSON.stringify({
    v: STATE_VERSION, tab: shape.tab, selectedCaseId: shape.selectedCaseId, records: recordKeys, cases: caseKeys, ...extra,
  }));
}

// A layout's text ends with the length and hash of the text before it, so
// that a damaged or replaced layout is told from one a save wrote.
const DIGEST_MEMBER = ',"digest":"';

export function sealLayout(text) {
  const open = text.slice(0, -1);
  return `${open}${DIGEST_MEMBER}${textDigest(open)}"}`;
}

// Whether the text carries its digest (true), carries a wrong one (false) or
// none (null: written by an older version).
function layoutSealed(text) {
  const at = text.lastIndexOf(DIGEST_MEMBER);
  if (at < 0) return null;
  return text.endsWith('"}') && text.slice(at + DIGEST_MEMBER.length, -2) === textDigest(text.slice(0, at));
}

// Both slots of a store written whole: the newer numbered `save`, the older
// `save - 1` and naming the same entries (a move, a first save).
function layoutPair(shape, recordKeys, caseKeys, save, extra = {}) {
  return [
    [LAYOUT_KEY, layoutText(shape, recordKeys, caseKeys, { ...extra, save, prev: save - 1 })],
    [SPARE_LAYOUT_KEY, layoutText(shape, recordKeys, caseKeys, { ...extra, save: save - 1, prev: Math.max(0, save - 2) })],
  ];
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
export function committedStore(entries, save, layoutKey, loaded = new Map(), ids = new Map(), wipe = 0) {
  const recordKeyOf = new Map();
  const caseOf = new Map();
  for (const [key, id] of ids) if (entries.has(key) && !recordKeyOf.has(id)) recordKeyOf.set(id, key);
  for (const [key, text] of entries) if (key.startsWith(CASE_PREFIX)) caseOf.set(key, text);
  const layout = readLayout(entries.get(layoutKey ?? LAYOUT_KEY));
  const caseKeyOf = new Map();
  if (layout) layout.cases.forEach((mapKey, i) => caseKeyOf.set(mapKey, CASE_PREFIX + layout.caseEntries[i]));
  return { entries, save, layoutKey, loaded, recordKeyOf, caseKeyOf, caseOf, wipe };
}

// The entries a save numbered `save` stores for `value`, over what `committed`
// holds: an entry whose text is stored already keeps its key, any other gets a
// new key; the layout goes to the slot the committed one is not in and lists,
// as `retired`, the keys the store no longer needs (with `retire`, keys left
// from earlier saves), which go once this save has committed.
// Gives { entries, put, retired, layoutKey, ids (record entry key → id) }.
export function planEntries(snapshot, committed, save, retire = [], wipe = 0) {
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
  // What a wipe's mark covers needs no list.
  const mark = wipe || committed.wipe;
  if (mark) for (const key of retired) if (wipedKey(key, mark)) retired.delete(key);
  const extra = { caseEntries, save, prev: committed.save, retired: [...retired] };
  if (wipe || committed.wipe) extra.wipe = wipe || committed.wipe;
  let layoutKey;
  if (committed.layoutKey) {
    // The other slot: the committed layout stays as it is until this one has.
    layoutKey = committed.layoutKey === LAYOUT_KEY ? SPARE_LAYOUT_KEY : LAYOUT_KEY;
    const text = layoutText(shape, recordKeys, caseKeys, extra);
    entries.set(layoutKey, text);
    put.set(layoutKey, text);
  } else {
    // No committed layout to keep (a first save, or none could be read): both.
    layoutKey = LAYOUT_KEY;
    for (const [key, text] of layoutPair(shape, recordKeys, caseKeys, save, extra)) {
      if (key === layoutKey) entries.set(key, text);
      put.set(key, text);
    }
  }
  return { entries, put, retired: [...retired], layoutKey, ids, save, wipe: extra.wipe || 0 };
}

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The layout's parsed value, or null when it is none. `caseEntries` (the case
// entries' keys) defaults to the map keys, `save` and `prev` (the save the
// other slot held when it was written) to 0, `retired` to none, `wipe` (the
// last wipe's number: entries up to it are gone) to 0.
function readLayout(value) {
  const layout = typeof value === 'string' ? parseJsonSafe(value) : null;
  const keys = (list) => Array.isArray(list) && list.every((k) => typeof k === 'string');
  if (!isPlainObject(layout) || !keys(layout.records) || !keys(layout.cases)) return null;
  const caseEntries = keys(layout.caseEntries) && layout.caseEntries.length === layout.cases.length
    ? layout.caseEntries : layout.cases;
  const number = (n) => (validSave(n) ? n : 0);
  return {
    ...layout, caseEntries, save: number(layout.save), prev: number(layout.prev), wipe: number(layout.wipe),
    retired: keys(layout.retired) ? layout.retired : [],
    numbersValid: ['save', 'prev', 'wipe'].every((m) => layout[m] === undefined || validSave(layout[m])),
  };
}

// One layout slot's value: 'ok' (sealed, whole, numbers in range), 'legacy'
// (written before layouts were sealed), 'bad' (any other value) or 'absent'.
function readSlot(key, value) {
  if (value === undefined) return { key, kind: 'absent' };
  const layout = readLayout(value);
  if (!layout) return { key, value, kind: 'bad' };
  const sealed = layoutSealed(value);
  if (sealed === null) return { key, value, layout, kind: 'legacy' };
  return { key, value, layout, kind: sealed && layout.numbersValid ? 'ok' : 'bad' };
}

// The entry's parsed value when it is a stored record or case, else null.
function readEntry(value) {
  const parsed = typeof value === 'string' ? parseJsonSafe(value) : null;
  return isPlainObject(parsed) ? parsed : null;
}

// Whether a parsed record entry holds a record at all: an id, or an envelope
// that names one. Anything else is kept only as a recovery copy.
function holdsRecord(record) {
  return Boolean(storedRecordId(record));
}

// Whether loading must rebuild a stored record rather than read it: an
// integrity envelope that is no envelope or holds no revisions. (A record of
// an older shape, without any envelope, is given one as it always was.)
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

// How a start reads the two layout slots. 'sealed': both sealed, the newer
// written over the other's save ("prev"), so a save that did not finish is
// known (its entries are numbered above the newer); 'legacy': layouts of an
// older version, read as that version did (and moved to sealed ones); 'unsure':
// anything else (a slot damaged, replaced or missing, no layout at all), where
// a damaged layout cannot be told from an unfinished save: the newest copy of
// every record and case loads and nothing goes until a save commits over it.
function readSlots(held) {
  const values = new Map(held.layouts || (held.layout !== undefined ? [[LAYOUT_KEY, held.layout]] : []));
  const slots = LAYOUT_KEYS.map((key) => readSlot(key, values.get(key)));
  const ok = slots.filter((s) => s.kind === 'ok').sort((a, b) => b.layout.save - a.layout.save);
  const legacy = slots.filter((s) => s.kind === 'legacy').sort((a, b) => b.layout.save - a.layout.save);
  const bad = slots.filter((s) => s.kind === 'bad');
  const wipe = Math.max(0, ...ok.map((s) => s.layout.wipe));
  if (ok.length === 2 && ok[0].layout.save > ok[1].layout.save && ok[0].layout.prev === ok[1].layout.save) {
    return { mode: 'sealed', newer: ok[0], older: ok[1], bad, wipe };
  }
  if (ok.length === 0 && bad.length === 0 && legacy.length > 0) return { mode: 'legacy', legacy, bad, wipe };
  return { mode: 'unsure', base: ok[0] || legacy[0] || null, others: [...ok.slice(1), ...legacy], bad, wipe };
}

// Reads the state from what readStateEntries gave, each entry on its own.
// Gives { state (null when nothing is stored), stored (entry key → text, what
// the store holds for that state, the layout under its slot), layoutKey, save
// (its number), wipe (the last wipe's number), latest (the highest save number
// seen), mode (readSlots), keep (values that could not be read, or copies
// that were left out, to be kept for recovery: { value, why }), ids (record
// entry key → id), missing (entries the layout names that are absent),
// unnamed, duplicates, twiceNamed, rebuilt (counts), unfinished (whether a
// save known not to have finished left entries), unsure (the newest copies
// were loaded: { layout: whether any layout was read }), leftover (keys to
// remove once a save has committed), wiped (keys a wipe removed from the
// state, to remove first), loaded (record id → { record, text } for records
// whose text is as loading gives it) }.
export function readEntryState(held) {
  const records = new Map(held.records);
  const cases = new Map(held.cases);
  const stored = new Map();
  const keep = [];
  const out = {
    state: null, stored, layoutKey: null, save: 0, wipe: 0, latest: 0, mode: 'sealed', keep, missing: 0, unnamed: 0,
    duplicates: 0, twiceNamed: 0, rebuilt: 0, unfinished: false, unsure: null, leftover: [], wiped: [],
    loaded: new Map(), ids: new Map(),
  };
  const slots = readSlots(held);
  out.mode = slots.mode;
  out.wipe = slots.wipe;
  for (const slot of [...slots.bad]) keep.push({ value: slot.value, why: 'unreadable' });
  if (slots.mode === 'unsure' && !slots.base && records.size === 0 && cases.size === 0) {
    if (slots.bad.length === 0) out.mode = 'sealed';
    return out;
  }
  for (const slot of [slots.newer, slots.older, slots.base, ...(slots.others || []), ...(slots.legacy || [])]) {
    if (slot) out.latest = Math.max(out.latest, slot.layout.save);
  }
  // Entries a wipe removed: never loaded, whatever else names them.
  const wiped = (key) => wipedKey(key, out.wipe);
  for (const [map, prefix] of [[records, RECORD_PREFIX], [cases, CASE_PREFIX]]) {
    for (const suffix of [...map.keys()]) {
      out.latest = Math.max(out.latest, keySave(suffix));
      if (!wiped(prefix + suffix)) continue;
      out.wiped.push(prefix + suffix);
      map.delete(suffix);
    }
  }

  const whole = (l) => l.records.every((k) => records.has(k)) && l.caseEntries.every((k) => cases.has(k));
  let chosen = null;
  let others = [];
  if (slots.mode === 'sealed') {
    if (whole(slots.newer.layout)) {
      chosen = slots.newer;
      others = [slots.older];
    } else {
      // An entry the committed layout names is gone: damage, not a save cut
      // short (a layout is written only once its entries are stored). The
      // missing entries are what the user is told of.
      out.mode = 'unsure';
      out.missingOnly = true;
    }
  } else if (slots.mode === 'legacy') {
    chosen = slots.legacy.find((c) => whole(c.layout)) || slots.legacy[0];
    others = slots.legacy.filter((c) => c !== chosen);
  }
  if (out.mode === 'unsure') {
    // What a sealed layout retired went with a save that committed.
    for (const slot of [slots.newer, slots.older, slots.base, ...(slots.others || [])]) {
      if (slot?.kind !== 'ok') continue;
      for (const key of slot.layout.retired) {
        const [map, prefix] = key.startsWith(RECORD_PREFIX) ? [records, RECORD_PREFIX] : [cases, CASE_PREFIX];
        if (!map.delete(key.slice(prefix.length))) continue;
        out.leftover.push(key);
      }
    }
    readNewestCopies(records, cases, slots.base || slots.newer || null, out);
    if (out.missingOnly) out.unsure = null;
    delete out.missingOnly;
  } else {
    readNamed(records, cases, chosen, others, out);
  }
  out.state = normalizeState(out.source);
  if (out.mode !== 'sealed') {
    // What the store holds for the state loaded, as a layout would name it:
    // what the next save compares with (unsure), or what the move writes
    // (legacy). Entries it does not name go once a save has committed.
    const named = new Set([...out.recordKeys, ...out.caseKeys.map(([, k]) => k)]);
    for (const key of stored.keys()) if (!named.has(key) && !LAYOUT_KEYS.includes(key)) out.leftover.push(key);
    const cut = (k) => k.slice(k.indexOf(':') + 1);
    out.named = {
      shape: stateShape(out.source), records: out.recordKeys.map(cut), cases: out.caseKeys.map(([m]) => m),
      caseEntries: out.caseKeys.map(([, k]) => cut(k)),
    };
    for (const key of LAYOUT_KEYS) stored.delete(key);
    stored.set(out.layoutKey ?? LAYOUT_KEY, layoutText(out.named.shape, out.named.records, out.named.cases, {
      caseEntries: out.named.caseEntries, save: out.save,
    }));
  }
  delete out.source;
  delete out.caseKeys;
  // Records whose stored text is the one loading gives them: a save need not
  // write them again while only their check's time changes.
  out.state.records.forEach((record, i) => {
    out.ids.set(out.recordKeys[i], record.id);
    const text = stored.get(out.recordKeys[i]);
    if (typeof text === 'string' && JSON.stringify(record) === text) {
      out.loaded.set(record.id, { record, text });
      keepRecordText(record, text);
    }
  });
  delete out.recordKeys;
  return out;
}

// Takes one record entry into `out.source`, or keeps it for recovery. Gives
// whether it loaded.
function takeRecordInto(out, ids, key, value) {
  const record = readEntry(value);
  out.stored.set(key, value);
  if (!record || !holdsRecord(record)) {
    out.keep.push({ value, why: 'unreadable' });
    return false;
  }
  const id = storedRecordId(record);
  if (ids.has(id)) {
    out.duplicates += 1;
    out.keep.push({ value, why: 'duplicate' });
    return false;
  }
  ids.add(id);
  if (rebuiltOnLoad(record)) {
    out.rebuilt += 1;
    out.keep.push({ value, why: 'rebuilt' });
  }
  out.source.records.push(record);
  out.recordKeys.push(key);
  return true;
}

function takeCaseInto(out, mapKeys, key, mapKey, value) {
  out.stored.set(key, value);
  const item = readEntry(value);
  if (!item) {
    out.keep.push({ value, why: 'unreadable' });
    return;
  }
  if (mapKeys.has(mapKey)) {
    out.duplicates += 1;
    out.keep.push({ value, why: 'duplicate' });
    return;
  }
  mapKeys.add(mapKey);
  setMember(out.source.cases, mapKey, item);
  out.caseKeys.push([mapKey, key]);
}

// The state a trusted layout names. Entries of another layout, of a save
// known not to have finished, and those the layout retired are left out and
// go at the next save; entries no layout names load after the named ones.
function readNamed(records, cases, chosen, others, out) {
  const layout = chosen.layout;
  out.stored.set(chosen.key, chosen.value);
  out.layoutKey = chosen.key;
  out.save = layout.save;
  out.source = { tab: layout.tab, selectedCaseId: layout.selectedCaseId, records: [], cases: {} };
  out.recordKeys = [];
  out.caseKeys = [];
  const named = new Set();
  for (const k of layout.records) named.add(RECORD_PREFIX + k);
  for (const k of layout.caseEntries) named.add(CASE_PREFIX + k);
  const gone = new Set(layout.retired);
  for (const other of others) {
    for (const k of other.layout.records) gone.add(RECORD_PREFIX + k);
    for (const k of other.layout.caseEntries) gone.add(CASE_PREFIX + k);
  }
  for (const [map, prefix] of [[records, RECORD_PREFIX], [cases, CASE_PREFIX]]) {
    for (const suffix of map.keys()) {
      const key = prefix + suffix;
      if (named.has(key)) continue;
      if (keySave(suffix) > layout.save) {
        out.unfinished = true;
        gone.add(key);
      }
      if (gone.has(key)) out.leftover.push(key);
    }
  }
  const ids = new Set();
  const taken = new Set();
  for (const suffix of layout.records) {
    const key = RECORD_PREFIX + suffix;
    if (!records.has(suffix)) out.missing += 1;
    else if (taken.has(key)) out.twiceNamed += 1;
    else {
      taken.add(key);
      takeRecordInto(out, ids, key, records.get(suffix));
    }
  }
  const mapKeys = new Set();
  layout.cases.forEach((mapKey, i) => {
    const suffix = layout.caseEntries[i];
    const key = CASE_PREFIX + suffix;
    if (!cases.has(suffix)) out.missing += 1;
    else if (taken.has(key)) out.twiceNamed += 1;
    else {
      taken.add(key);
      takeCaseInto(out, mapKeys, key, mapKey, cases.get(suffix));
    }
  });
  for (const suffix of records.keys()) {
    const key = RECORD_PREFIX + suffix;
    if (named.has(key) || gone.has(key)) continue;
    out.unnamed += 1;
    takeRecordInto(out, ids, key, records.get(suffix));
  }
  for (const suffix of cases.keys()) {
    const key = CASE_PREFIX + suffix;
    if (named.has(key) || gone.has(key)) continue;
    out.unnamed += 1;
    takeCaseInto(out, mapKeys, key, caseMapKey(suffix), cases.get(suffix));
  }
}

// The id an entry's key gives, where its text cannot be read.
const keyId = (suffix) => suffix.split('\u0000')[0];

// The newest copy of every record and case, where no layout can be trusted:
// in the order of the newest readable layout (`base`), a record at the place
// of its named copy; records it does not name first (a seal puts its record
// first), newest first; cases it does not name after the rest. Every other
// copy stays until a save has committed over it.
function readNewestCopies(records, cases, base, out) {
  const layout = base?.layout
    || { tab: 'records', selectedCaseId: null, records: [], cases: [], caseEntries: [], save: 0 };
  out.unsure = { layout: Boolean(base) };
  if (base) {
    out.stored.set(base.key, base.value);
    out.layoutKey = base.key;
    out.save = layout.save;
  }
  out.source = { tab: layout.tab, selectedCaseId: layout.selectedCaseId, records: [], cases: {} };
  out.recordKeys = [];
  out.caseKeys = [];
  // Record copies by id: the newest save first, a named copy before others.
  const place = new Map(layout.records.map((k, i) => [k, i]));
  const groups = new Map();
  for (const [suffix, value] of records) {
    const record = readEntry(value);
    const id = record && holdsRecord(record) ? storedRecordId(record) : keyId(suffix);
    if (!groups.has(id)) groups.set(id, Object.assign([], { id }));
    groups.get(id).push({ suffix, value, save: keySave(suffix) });
  }
  for (const list of groups.values()) {
    list.sort((a, b) => (b.save - a.save) || ((place.get(a.suffix) ?? Infinity) - (place.get(b.suffix) ?? Infinity)));
  }
  // A record whose named copy is gone (an amendment's, removed once the
  // newer layout committed) keeps that copy's place.
  const placeOfId = new Map();
  layout.records.forEach((k, i) => { if (!placeOfId.has(keyId(k))) placeOfId.set(keyId(k), i); });
  const at = (list) => Math.min(...list.map((c) => place.get(c.suffix) ?? Infinity), placeOfId.get(list.id) ?? Infinity);
  const ordered = [...groups.values()].sort((a, b) => {
    const pa = at(a);
    const pb = at(b);
    if (pa === Infinity || pb === Infinity) return pa === pb ? b[0].save - a[0].save : (pa === Infinity ? -1 : 1);
    return pa - pb;
  });
  const ids = new Set();
  for (const list of ordered) {
    let loaded = false;
    for (const copy of list) {
      const key = RECORD_PREFIX + copy.suffix;
      if (loaded) {
        out.leftover.push(key);
        continue;
      }
      loaded = takeRecordInto(out, ids, key, copy.value);
    }
  }
  const caseGroups = new Map();
  const casePlace = new Map(layout.caseEntries.map((k, i) => [k, i]));
  for (const [suffix, value] of cases) {
    const mapKey = casePlace.has(suffix) ? layout.cases[casePlace.get(suffix)] : caseMapKey(suffix);
    if (!caseGroups.has(mapKey)) caseGroups.set(mapKey, []);
    caseGroups.get(mapKey).push({ suffix, value, save: keySave(suffix) });
  }
  const caseOrder = [...caseGroups.entries()].sort(([, a], [, b]) => {
    const pa = Math.min(...a.map((c) => casePlace.get(c.suffix) ?? Infinity));
    const pb = Math.min(...b.map((c) => casePlace.get(c.suffix) ?? Infinity));
    return pa === pb ? 0 : (pa < pb ? -1 : 1);
  });
  const mapKeys = new Set();
  for (const [mapKey, list] of caseOrder) {
    list.sort((a, b) => b.save - a.save);
    list.forEach((copy, i) => {
      const key = CASE_PREFIX + copy.suffix;
      if (i > 0) out.leftover.push(key);
      else takeCaseInto(out, mapKeys, key, mapKey, copy.value);
    });
  }
  out.missing = layout.records.filter((k) => !records.has(k) && !groups.has(keyId(k))).length;
}

// Whether a record or case entry's key is one a wipe numbered `wipe` removed.
export function wipedKey(key, wipe) {
  return wipe > 0 && keySave(key.slice(key.indexOf(':') + 1)) <= wipe;
}

// The two sealed layouts that a move from the older version's layouts
// writes for what readEntryState loaded, numbered `save` and one below, the
// entries left out retired.
export function movedLayouts(read, save) {
  const { shape, records, cases, caseEntries } = read.named;
  return layoutPair(shape, records, cases, save, { caseEntries, retired: [...new Set(read.leftover)] });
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
  const shape = normalizeState({ tab: src.tab, selectedCaseId: src.selectedCaseId });
  for (const [key, text] of layoutPair(shape, recordKeys, caseKeys, Math.max(1, save || 1))) entries.set(key, text);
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

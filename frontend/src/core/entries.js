// The state kept in IndexedDB entries: one per record (its compact JSON), one
// per case, pages that hold the record entries' order, and a layout (the tab,
// the selected case, the pages, the cases, the save's number) in each of two
// slots. Planning a save over what is stored, and reading a start.
//
// Every entry is written under a key of its own that carries the number of
// the save that wrote it, and is never written over. A save writes its new
// entries first, then its layout into the slot the committed one is not in;
// a layout carries a digest of its own text and the number of the save the
// other slot held, so a start tells a damaged layout from a save that did not
// finish. Entries go only once a layout that replaces or retires them has
// committed.

import { arrayOr, objectOr, parseJsonSafe, setMember, textOr } from './util.js';
import {
  CASE_PREFIX, LAYOUT_KEY, LAYOUT_KEYS, PAGE_PREFIX, RECORD_PREFIX, SPARE_LAYOUT_KEY,
} from './store.js';
import { STATE_VERSION, keepRecordText, normalizeState, recordEntry, stateShape, stateSource } from './shape.js';
import { importLegacyRecord } from './seal.js';

// --- keys and save numbers -------------------------------------------------------------

// Entry keys are unique: a second record with the same id gets a suffix.
export function uniqueKey(used, id) {
  let key = id;
  for (let n = 2; used.has(key); n += 1) key = `${id}\u0000${n}`;
  used.add(key);
  return key;
}

// The save's number in an entry's key follows this mark. Keys without it
// (written by the move from the one-text state, or by older versions) count
// as number 0.
const SAVE_MARK = '\u0000@';

// Save numbers stay far below where adding one stops changing them.
const SAVE_LIMIT = 2 ** 52;
const validSave = (n) => Number.isSafeInteger(n) && n >= 0 && n < SAVE_LIMIT;

export function keySave(suffix) {
  const at = suffix.lastIndexOf(SAVE_MARK);
  if (at < 0) return 0;
  const digits = /^[0-9]+/.exec(suffix.slice(at + SAVE_MARK.length));
  const n = digits ? Number(digits[0]) : 0;
  return validSave(n) && n > 0 ? n : 0;
}

// A case entry's map key: its key without the save's mark.
function caseMapKey(suffix) {
  const at = suffix.lastIndexOf(SAVE_MARK);
  return at < 0 || keySave(suffix) === 0 ? suffix : suffix.slice(0, at);
}

// The id an entry's key gives, where its text cannot be read.
const keyId = (suffix) => suffix.split('\u0000')[0];

const afterPrefix = (key) => key.slice(key.indexOf(':') + 1);
export const isLayoutKey = (key) => LAYOUT_KEYS.includes(key);

// Whether a record, case or page entry's key is one a wipe numbered `wipe` removed.
export function wipedKey(key, wipe) {
  return wipe > 0 && keySave(afterPrefix(key)) <= wipe;
}

// What tells one stored text from another: its length and an FNV-1a hash of
// its code units. A text cut short or with any one code unit changed gets
// another digest.
export function textDigest(text) {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
  return `${text.length}:${(h >>> 0).toString(16).padStart(8, '0')}`;
}

// --- pages --------------------------------------------------------------------------------

// The record keys' order is kept in pages. A page ends after a key whose hash
// says so (one in PAGE_SPREAD, or at PAGE_MAX keys), so where a save adds,
// moves or removes records only the pages around them change.
const PAGE_SPREAD = 128;
const PAGE_MAX = 1024;

function endsPage(suffix) {
  let h = 0x811c9dc5;
  const n = Math.min(suffix.length, 24);
  for (let i = 0; i < n; i += 1) h = Math.imul(h ^ suffix.charCodeAt(i), 0x01000193);
  return (h >>> 0) % PAGE_SPREAD === 0;
}

function splitPages(suffixes, ends = endsPage) {
  const pages = [];
  let start = 0;
  for (let i = 0; i < suffixes.length; i += 1) {
    if (i + 1 === suffixes.length || i + 1 - start >= PAGE_MAX || ends(suffixes[i], i)) {
      pages.push(suffixes.slice(start, i + 1));
      start = i + 1;
    }
  }
  return pages;
}

// A page entry's list of record keys, or null when it is none.
function readPage(value) {
  const list = typeof value === 'string' ? parseJsonSafe(value) : null;
  return Array.isArray(list) && list.every((k) => typeof k === 'string') ? list : null;
}

// --- layouts ------------------------------------------------------------------------------

// A layout's text ends with the digest of the text before it.
const DIGEST_MEMBER = ',"digest":"';

export function sealLayout(text) {
  const open = text.slice(0, -1);
  return `${open}${DIGEST_MEMBER}${textDigest(open)}"}`;
}

// Whether the text carries its digest (true), a wrong one (false) or none
// (null: written by an older version).
function layoutSealed(text) {
  const at = text.lastIndexOf(DIGEST_MEMBER);
  if (at < 0) return null;
  return text.endsWith('"}') && text.slice(at + DIGEST_MEMBER.length, -2) === textDigest(text.slice(0, at));
}

// `pages`: the page entries' keys (after the prefix); `cases`: [map key,
// entry key after the prefix] in order; `extra`: save, prev, retired, wipe.
function layoutText(shape, pages, cases, extra) {
  return sealLayout(JSON.stringify({
    v: STATE_VERSION, tab: shape.tab, selectedCaseId: shape.selectedCaseId, pages,
    cases: cases.map(([m]) => m), caseEntries: cases.map(([, k]) => k), ...extra,
  }));
}

// Both slots of a store written whole (a move, a first save): the newer
// numbered `save`, the older `save - 1`, naming the same entries.
function layoutPair(shape, pages, cases, save, extra = {}) {
  return [
    [LAYOUT_KEY, layoutText(shape, pages, cases, { ...extra, save, prev: save - 1 })],
    [SPARE_LAYOUT_KEY, layoutText(shape, pages, cases, { ...extra, save: save - 1, prev: Math.max(0, save - 2) })],
  ];
}

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The layout's parsed value, or null when it is none. Layouts of this version
// name pages, older ones the record keys themselves (`records`). `caseEntries`
// defaults to the map keys, `save`, `prev` (the save the other slot held when
// it was written) and `wipe` (the last wipe's number: entries up to it are
// gone) to 0, `retired` to none.
export function readLayout(value) {
  const layout = typeof value === 'string' ? parseJsonSafe(value) : null;
  const keys = (list) => Array.isArray(list) && list.every((k) => typeof k === 'string');
  if (!isPlainObject(layout) || !(keys(layout.pages) || keys(layout.records)) || !keys(layout.cases)) return null;
  const caseEntries = keys(layout.caseEntries) && layout.caseEntries.length === layout.cases.length
    ? layout.caseEntries : layout.cases;
  const number = (n) => (validSave(n) ? n : 0);
  return {
    tab: layout.tab,
    selectedCaseId: layout.selectedCaseId,
    pages: keys(layout.pages) ? layout.pages : null,
    records: keys(layout.pages) ? [] : layout.records,
    cases: layout.cases,
    caseEntries,
    save: number(layout.save),
    prev: number(layout.prev),
    wipe: number(layout.wipe),
    retired: keys(layout.retired) ? layout.retired : [],
    numbersValid: ['save', 'prev', 'wipe'].every((m) => layout[m] === undefined || validSave(layout[m])),
  };
}

// The record keys a layout names, in order, from its pages in `pageValue`
// (page key after the prefix → value). Sets `pagesMissing`.
function resolvePages(layout, pageValue) {
  if (!layout.pages) return layout;
  layout.pageLists = [];
  layout.pagesMissing = 0;
  for (const page of layout.pages) {
    const list = readPage(pageValue(page));
    if (!list) layout.pagesMissing += 1;
    else {
      layout.pageLists.push({ key: PAGE_PREFIX + page, list });
      for (const k of list) layout.records.push(k);
    }
  }
  return layout;
}

// --- saving -------------------------------------------------------------------------------

// Whether `next` is `loaded` with only its check's time refreshed: the same
// members (the very values re-verification passes on) and the same verdict.
function refreshedOnly(loaded, next) {
  if (loaded === next) return true;
  const same = (x, y, skip) => {
    const a = Object.keys(x);
    const b = Object.keys(y);
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i] || (a[i] !== skip && x[a[i]] !== y[a[i]])) return false;
    return true;
  };
  const x = objectOr(loaded.integrity);
  const y = objectOr(next.integrity);
  const c = objectOr(x?.crypto);
  const d = objectOr(y?.crypto);
  return same(loaded, next, 'integrity') && Boolean(x && y) && same(x, y, 'crypto') && Boolean(c && d)
    && same(c, d, 'verifiedAt');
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

// What the store holds as of the last committed write, for the next save to
// plan against: `entries` (key → text: records, cases, pages and the layout
// under `layoutKey`), `save`, `wipe`, `mode` (how the start read it), `pages`
// ([{ key, list, stored }] in order; a page not `stored` is rewritten by the
// next save), `cases` ([map key, entry key]), the record entries by id
// (`keyOfId`, `idOfKey`), `keyOf` (record object → its place { key, text,
// suffix, live }: the records whose stored entry is known, found without
// looking at their text; `live` while the committed store holds it), `placeOf`
// (entry key → its place)
// and `loaded` (record id → { record, text }: the records as the start loaded
// them, whose re-verified copies are written only when more than the check's
// time changed). Built once at a start (from what readEntryState gave), then
// brought forward by each commit (commitPlan).
export function committedStore({
  stored = new Map(), save = 0, layoutKey = null, loaded = new Map(), placed = [], wipe = 0, mode = 'sealed',
  pages = [], cases = [],
} = {}) {
  let start = 0;
  for (const page of pages) {
    page.start = start;
    start += page.list.length;
  }
  const image = {
    entries: stored, save, layoutKey, wipe, mode, loaded, pages, cases, later: [], keyOf: new WeakMap(),
    placeOf: new Map(), keyOfId: new Map(), idOfKey: new Map(),
    // The records as the store holds them; one whose text loading changed is
    // none of them (it is written again).
    order: {
      records: placed.map(([record, , text]) => (text === null ? null : record)),
      suffixes: placed.map(([, key]) => key.slice(RECORD_PREFIX.length)),
    },
  };
  for (const [record, key, text] of placed) {
    image.idOfKey.set(key, record.id);
    if (!image.keyOfId.has(record.id)) image.keyOfId.set(record.id, key);
    if (text === null) continue;
    const place = { key, text, suffix: key.slice(RECORD_PREFIX.length), live: true };
    image.keyOf.set(record, place);
    image.placeOf.set(key, place);
  }
  return image;
}

// The save numbered `save` of `snapshot` over `committed`: an entry whose text
// is stored already keeps its key, any other gets a new key; the pages around
// changed records are written anew; the layout goes to the slot the committed
// one is not in (both slots where none is committed) and lists, as `retired`,
// the keys the store no longer needs (with `retire`, keys left from earlier
// saves), which go once this save has committed. Only what changed is looked
// at: a record the last commit stored is known by its object. `wipe`: this
// save wipes every entry numbered up to it.
// Gives { put, retired, layoutKey, layoutText, save, wipe, pages, cases, fresh
// (record entry key → id, for the keys written) }.
export function planEntries(snapshot, committed, save, retire = [], wipe = 0) {
  const { records, shape, caseTexts } = snapshot;
  const put = new Map();
  const fresh = new Map();
  const used = new Set();
  const places = [];
  // Records are replaced, never changed in place: the ones before and after
  // the change (the same objects the last commit stored) are not looked at.
  const old = committed.order;
  const n = records.length;
  const m = old.records.length;
  let p = 0;
  while (p < n && p < m && records[p] === old.records[p]) p += 1;
  let q = 0;
  while (q < n - p && q < m - p && records[n - 1 - q] === old.records[m - 1 - q]) q += 1;
  const middle = [];
  const middleEnds = [];
  for (let i = p; i < n - q; i += 1) {
    const record = records[i];
    const o = objectOr(record);
    const known = o ? committed.keyOf.get(o) : undefined;
    if (known?.live) {
      if (known.ends === undefined) known.ends = endsPage(known.suffix);
      middle.push(known.suffix);
      middleEnds.push(known.ends);
      continue;
    }
    const loaded = o && typeof o.id === 'string' ? committed.loaded.get(o.id) : undefined;
    const entry = loaded && refreshedOnly(loaded.record, o) ? { id: o.id, text: loaded.text } : recordEntry(record);
    let key = committed.keyOfId.get(entry.id);
    if (key === undefined || used.has(key) || committed.entries.get(key) !== entry.text) {
      key = RECORD_PREFIX + uniqueKey(used, `${entry.id}${SAVE_MARK}${save}`);
      put.set(key, entry.text);
      fresh.set(key, entry.id);
    } else used.add(key);
    let place = committed.placeOf.get(key);
    if (!place || place.text !== entry.text) {
      const suffix = key.slice(RECORD_PREFIX.length);
      place = { key, text: entry.text, suffix, ends: endsPage(suffix), live: false };
      places.push(place);
    } else if (place.ends === undefined) place.ends = endsPage(place.suffix);
    if (o) committed.keyOf.set(o, place);
    middle.push(place.suffix);
    middleEnds.push(place.ends);
  }
  const suffixes = old.suffixes.slice(0, p).concat(middle, old.suffixes.slice(m - q));
  const order = { records, suffixes };

  // Pages: those wholly before the change, and those after it from where the
  // split meets the old one again, stay; the others are split anew, and one
  // the store holds with the same keys is kept.
  const delta = n - m;
  const pages = [];
  let k = 0;
  while (k < committed.pages.length && committed.pages[k].stored
    && committed.pages[k].start + committed.pages[k].list.length <= p) {
    pages.push(committed.pages[k]);
    k += 1;
  }
  const last = pages[pages.length - 1];
  const from = k < committed.pages.length ? committed.pages[k].start : (last ? last.start + last.list.length : 0);
  const oldEnds = new Map();
  for (let j = k; j < committed.pages.length; j += 1) {
    const page = committed.pages[j];
    oldEnds.set(page.start + page.list.length - 1, j);
  }
  const endsAt = (i) => {
    if (i >= p && i < n - q) return middleEnds[i - p];
    return endsPage(suffixes[i]);
  };
  const storedPages = new Map();
  for (let j = k; j < committed.pages.length; j += 1) {
    const page = committed.pages[j];
    if (page.stored) storedPages.set(page.list[0], page);
  }
  const kept = new Set(pages.map((page) => page.key));
  const written = [];
  let startAt = from;
  for (let i = from; i < n; i += 1) {
    if (!(i + 1 === n || i + 1 - startAt >= PAGE_MAX || endsAt(i))) continue;
    const list = suffixes.slice(startAt, i + 1);
    const held = storedPages.get(list[0]);
    if (held && !kept.has(held.key) && held.list.length === list.length && held.list.every((x, y) => x === list[y])) {
      kept.add(held.key);
      pages.push({ ...held, start: startAt });
    } else {
      const page = { key: `${PAGE_PREFIX}${written.length}${SAVE_MARK}${save}`, list, stored: true, start: startAt };
      written.push(page);
      put.set(page.key, JSON.stringify(list));
      pages.push(page);
    }
    startAt = i + 1;
    // Past the change, where this split ends a page the old one ended too,
    // the rest is the old pages.
    const j = i >= n - q ? oldEnds.get(i - delta) : undefined;
    if (j !== undefined && committed.pages.slice(j + 1).every((page) => page.stored)) {
      for (let r = j + 1; r < committed.pages.length; r += 1) {
        const page = committed.pages[r];
        kept.add(page.key);
        pages.push(delta === 0 ? page : { ...page, start: page.start + delta });
      }
      break;
    }
  }

  const cases = Object.keys(shape.cases).map((mapKey, i) => {
    const text = caseTexts[i];
    let key = committed.cases.find(([m]) => m === mapKey)?.[1];
    if (key === undefined || committed.entries.get(key) !== text) {
      key = `${CASE_PREFIX}${mapKey}${SAVE_MARK}${save}`;
      put.set(key, text);
    }
    return [mapKey, key];
  });

  // What this save no longer names: the record keys only the pages it
  // replaced held, the cases it replaced or dropped, and the pages the save
  // before replaced. The pages this one replaces stay while the other slot
  // names them (a start that cannot read this layout reads their order).
  const retired = new Set([...retire, ...committed.later]);
  const later = [];
  const named = new Set();
  for (const page of written) for (const k of page.list) named.add(RECORD_PREFIX + k);
  for (const page of committed.pages) {
    if (kept.has(page.key)) continue;
    if (page.stored) later.push(page.key);
    else retired.add(page.key);
    for (const k of page.list) if (!named.has(RECORD_PREFIX + k)) retired.add(RECORD_PREFIX + k);
  }
  const caseKeys = new Set(cases.map(([, k]) => k));
  for (const [, key] of committed.cases) if (!caseKeys.has(key)) retired.add(key);
  for (const key of named) retired.delete(key);
  for (const key of caseKeys) retired.delete(key);
  for (const key of kept) retired.delete(key);
  // What a wipe's mark covers needs no list.
  const mark = wipe || committed.wipe;
  const dropped = [];
  if (wipe) {
    for (const key of committed.entries.keys()) if (!isLayoutKey(key)) dropped.push(key);
    retired.clear();
  } else if (mark) {
    for (const key of retired) {
      if (!wipedKey(key, mark)) continue;
      retired.delete(key);
      dropped.push(key);
    }
  }

  const extra = { save, prev: committed.save, retired: [...retired] };
  if (mark) extra.wipe = mark;
  const pageKeys = pages.map((p) => p.key.slice(PAGE_PREFIX.length));
  const caseList = cases.map(([m, k]) => [m, k.slice(CASE_PREFIX.length)]);
  let layoutKey;
  let text;
  if (committed.layoutKey) {
    // The other slot: the committed layout stays as it is until this one has.
    layoutKey = committed.layoutKey === LAYOUT_KEY ? SPARE_LAYOUT_KEY : LAYOUT_KEY;
    text = layoutText(shape, pageKeys, caseList, extra);
    put.set(layoutKey, text);
  } else {
    layoutKey = LAYOUT_KEY;
    for (const [key, value] of layoutPair(shape, pageKeys, caseList, save, extra)) {
      if (key === layoutKey) text = value;
      put.set(key, value);
    }
  }
  return {
    put, retired: extra.retired, dropped, later, layoutKey, layoutText: text, save, wipe: mark || 0, pages, cases,
    fresh, places, order,
  };
}

// Brings `committed` forward to what the store holds once `plan` has
// committed (in place: what changed, not the whole). `places`: whether the
// records' places follow (not for a copy).
export function commitPlan(committed, plan, places = true) {
  const { entries } = committed;
  for (const key of [...plan.retired, ...plan.dropped]) {
    entries.delete(key);
    const place = places ? committed.placeOf.get(key) : undefined;
    if (place) {
      place.live = false;
      committed.placeOf.delete(key);
    }
    const id = committed.idOfKey.get(key);
    if (id === undefined) continue;
    committed.idOfKey.delete(key);
    if (committed.keyOfId.get(id) === key) committed.keyOfId.delete(id);
  }
  for (const [key, text] of plan.put) if (!isLayoutKey(key)) entries.set(key, text);
  for (const [key, id] of plan.fresh) {
    committed.idOfKey.set(key, id);
    committed.keyOfId.set(id, key);
  }
  if (places) {
    for (const place of plan.places) {
      if (!entries.has(place.key)) continue;
      place.live = true;
      committed.placeOf.set(place.key, place);
    }
  }
  if (committed.layoutKey) entries.delete(committed.layoutKey);
  entries.set(plan.layoutKey, plan.layoutText);
  Object.assign(committed, {
    save: plan.save, layoutKey: plan.layoutKey, wipe: plan.wipe, mode: 'sealed', pages: plan.pages, cases: plan.cases,
    later: plan.later, order: plan.order,
  });
  return committed;
}

// What the store would hold had `plan` committed over `committed`, leaving
// `committed` as it is (for a failed write's check).
export function plannedStore(committed, plan) {
  const copy = { ...committed, entries: new Map(committed.entries), idOfKey: new Map(committed.idOfKey),
    keyOfId: new Map(committed.keyOfId) };
  return commitPlan(copy, plan, false);
}

// --- reading a start ---------------------------------------------------------------------

// One layout slot's value: 'ok' (sealed, numbers in range), 'legacy' (written
// before layouts were sealed), 'bad' (any other value) or 'absent'.
function readSlot(key, value) {
  if (value === undefined) return { key, kind: 'absent' };
  const layout = readLayout(value);
  if (!layout) return { key, value, kind: 'bad' };
  const sealed = layoutSealed(value);
  if (sealed === null) return { key, value, layout, kind: layout.pages ? 'bad' : 'legacy' };
  return { key, value, layout, kind: sealed && layout.numbersValid ? 'ok' : 'bad' };
}

// How a start reads the two layout slots. 'sealed': both sealed, the newer
// written over the other's save (its "prev"), so a save that did not finish
// is known (its entries are numbered above the newer); 'legacy': layouts of
// an older version, read as it did (and then moved to sealed ones); 'unsure':
// anything else (a slot damaged, replaced or missing, no layout at all),
// where a damaged layout cannot be told from an unfinished save.
function readSlots(held, pageValue) {
  const values = new Map(held.layouts || (held.layout !== undefined ? [[LAYOUT_KEY, held.layout]] : []));
  const slots = LAYOUT_KEYS.map((key) => readSlot(key, values.get(key)));
  for (const slot of slots) if (slot.layout) resolvePages(slot.layout, pageValue);
  const bySave = (a, b) => b.layout.save - a.layout.save;
  const ok = slots.filter((s) => s.kind === 'ok').sort(bySave);
  const legacy = slots.filter((s) => s.kind === 'legacy').sort(bySave);
  const bad = slots.filter((s) => s.kind === 'bad');
  const wipe = Math.max(0, ...ok.map((s) => s.layout.wipe));
  if (ok.length === 2 && ok[0].layout.save > ok[1].layout.save && ok[0].layout.prev === ok[1].layout.save) {
    return { mode: 'sealed', newer: ok[0], older: ok[1], bad, ok, wipe };
  }
  if (ok.length === 0 && bad.length === 0 && legacy.length > 0) return { mode: 'legacy', legacy, bad, ok, wipe };
  return { mode: 'unsure', base: ok[0] || legacy[0] || null, others: [...ok.slice(1), ...legacy], bad, ok, wipe };
}

// The entry's parsed value when it is a stored record or case, else null.
function readEntry(value) {
  const parsed = typeof value === 'string' ? parseJsonSafe(value) : null;
  return isPlainObject(parsed) ? parsed : null;
}

// The id a stored record goes by: its chain's, else its own. An entry without
// one holds no record and is kept only as a recovery copy.
function storedRecordId(record) {
  return textOr(objectOr(record.integrity)?.recordId) || textOr(record.id);
}

// Whether loading must rebuild a stored record rather than read it: an
// integrity envelope that is no envelope or holds no revisions. (A record of
// an older shape, without any envelope, is given one as it always was.)
function rebuiltOnLoad(record) {
  return typeof record.id !== 'string' || record.id === '' || envelopeUnreadable(record);
}

function envelopeUnreadable(record) {
  if (record.integrity === undefined) return false;
  const env = record.integrity;
  return !isPlainObject(env) || !Array.isArray(env.revisions) || env.revisions.length === 0;
}

// Reads the state from what readStateEntries gave, each entry on its own.
// Gives { state (null when nothing is stored), mode (readSlots), image (what
// committedStore takes), latest (the highest save number seen), keep (values
// that could not be read, or copies left out, to be kept for recovery:
// { value, why }), missing (entries the layout names that are absent),
// unnamed, duplicates, twiceNamed, rebuilt (counts), unfinished (whether a
// save known not to have finished left entries), unsure (the newest copies
// were loaded because no layout could be trusted: { layout: whether one was
// read }), leftover (keys to remove once a save has committed), wiped (keys a
// wipe took out of the state, to remove first), named (for the move from
// older layouts) }.
export function readEntryState(held) {
  const records = new Map(held.records);
  const cases = new Map(held.cases);
  const pageEntries = new Map(held.pages || []);
  const out = {
    state: null, mode: 'sealed', image: null, latest: 0, keep: [], missing: 0, unnamed: 0, duplicates: 0,
    twiceNamed: 0, rebuilt: 0, unfinished: false, unsure: null, leftover: [], wiped: [], named: null,
    stored: new Map(), recordKeys: [], caseKeys: [], save: 0, layoutKey: null,
  };
  const slots = readSlots(held, (page) => pageEntries.get(page));
  out.mode = slots.mode;
  out.wipe = slots.wipe;
  for (const slot of slots.bad) out.keep.push({ value: slot.value, why: 'unreadable' });
  for (const slot of [...slots.ok, ...(slots.legacy || []), ...(slots.others || [])]) {
    out.latest = Math.max(out.latest, slot.layout.save);
  }
  // Entries a wipe removed: never loaded, whatever else names them.
  for (const [map, prefix] of [[records, RECORD_PREFIX], [cases, CASE_PREFIX], [pageEntries, PAGE_PREFIX]]) {
    for (const suffix of [...map.keys()]) {
      out.latest = Math.max(out.latest, keySave(suffix));
      if (!wipedKey(prefix + suffix, out.wipe)) continue;
      out.wiped.push(prefix + suffix);
      map.delete(suffix);
    }
  }
  if (slots.mode === 'unsure' && !slots.base && records.size === 0 && cases.size === 0) {
    if (slots.bad.length === 0) out.mode = 'sealed';
    out.image = { save: out.latest, wipe: out.wipe, mode: out.mode };
    return finish(out);
  }

  const whole = (l) => !l.pagesMissing && l.records.every((k) => records.has(k)) && l.caseEntries.every((k) => cases.has(k));
  if (slots.mode === 'sealed' && whole(slots.newer.layout)) {
    readNamed(records, cases, pageEntries, slots.newer, [slots.older], out);
  } else if (slots.mode === 'legacy') {
    const chosen = slots.legacy.find((c) => whole(c.layout)) || slots.legacy[0];
    readNamed(records, cases, pageEntries, chosen, slots.legacy.filter((c) => c !== chosen), out);
  } else {
    // An entry the committed layout names is gone (damage: a layout is
    // written only once its entries are stored), or no layout can be trusted.
    const missingOnly = slots.mode === 'sealed';
    out.mode = 'unsure';
    // What a sealed layout retired went with a save that committed.
    for (const slot of slots.ok) {
      for (const key of slot.layout.retired) {
        const [map, prefix] = key.startsWith(RECORD_PREFIX) ? [records, RECORD_PREFIX]
          : key.startsWith(CASE_PREFIX) ? [cases, CASE_PREFIX] : [pageEntries, PAGE_PREFIX];
        if (map.delete(key.slice(prefix.length))) out.leftover.push(key);
      }
    }
    readNewestCopies(records, cases, missingOnly ? slots.newer : slots.base, out);
    // Pages no readable layout names are of no use.
    const namedPages = new Set([...slots.ok, ...(slots.legacy || []), ...(slots.others || [])]
      .flatMap((slot) => slot.layout.pages || []));
    for (const page of pageEntries.keys()) if (!namedPages.has(page)) out.leftover.push(PAGE_PREFIX + page);
    if (missingOnly) out.unsure = null;
  }
  return finish(out);
}

// The state and the store's image from what was taken.
function finish(out) {
  if (!out.source) {
    out.image = committedStore(out.image);
    return out;
  }
  out.state = normalizeState(out.source);
  const placed = out.state.records.map((record, i) => {
    const key = out.recordKeys[i];
    const text = out.stored.get(key);
    // Records whose stored text is the one loading gives them: a save need
    // not write them again while only their check's time changes.
    if (typeof text === 'string' && JSON.stringify(record) === text) {
      keepRecordText(record, text);
      return [record, key, text];
    }
    return [record, key, null];
  });
  const loaded = new Map(placed.filter(([, , text]) => text !== null).map(([record, , text]) => [record.id, { record, text }]));
  // Entries the state does not take go once a save has committed.
  const taken = new Set([...out.recordKeys, ...out.caseKeys.map(([, k]) => k)]);
  for (const key of out.stored.keys()) if (!taken.has(key) && !isLayoutKey(key)) out.leftover.push(key);
  for (const key of out.leftover) out.stored.delete(key);
  const suffixes = out.recordKeys.map((k) => k.slice(RECORD_PREFIX.length));
  const shape = stateShape(out.source);
  // The pages as loaded when they give the order that loaded; a page is kept
  // by the next save only when every record it names loaded as stored. Other
  // pages are written anew (what they named and did not load goes).
  let pages = out.pages;
  if (pages && pages.flatMap((page) => page.list).join('\u0001') !== suffixes.join('\u0001')) pages = null;
  if (pages) {
    const asStored = new Set(placed.filter(([, , text]) => text !== null).map(([, key]) => key.slice(RECORD_PREFIX.length)));
    for (const page of pages) page.stored = page.list.every((k) => asStored.has(k));
  } else {
    pages = splitPages(suffixes).map((list, i) => ({ key: `${PAGE_PREFIX}${i}${SAVE_MARK}loaded`, list, stored: false }));
  }
  if (out.mode !== 'sealed') {
    out.named = { shape, suffixes, cases: out.caseKeys.map(([m, k]) => [m, k.slice(CASE_PREFIX.length)]) };
  }
  // The state as a layout names it, for what the page compares and shows.
  for (const page of pages) out.stored.set(page.key, JSON.stringify(page.list));
  for (const key of LAYOUT_KEYS) out.stored.delete(key);
  out.stored.set(out.layoutKey ?? LAYOUT_KEY, layoutText(shape, pages.map((p) => afterPrefix(p.key)),
    out.caseKeys.map(([m, k]) => [m, afterPrefix(k)]), { save: out.save }));
  out.image = committedStore({
    stored: out.stored, save: out.save, layoutKey: out.layoutKey, loaded, placed, wipe: out.wipe, mode: out.mode,
    pages, cases: out.caseKeys,
  });
  for (const member of ['source', 'stored', 'recordKeys', 'caseKeys', 'pages', 'save', 'layoutKey']) delete out[member];
  return out;
}

// Takes one record entry into the state, or keeps it for recovery. Gives
// whether it loaded.
function takeRecord(out, ids, key, value) {
  const record = readEntry(value);
  out.stored.set(key, value);
  if (!record || !storedRecordId(record)) {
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
  // A chain made anew attests nothing of what was stored: it says so.
  out.source.records.push(envelopeUnreadable(record) ? importLegacyRecord(record, { rebuilt: true }) : record);
  out.recordKeys.push(key);
  return true;
}

function takeCase(out, mapKeys, key, mapKey, value) {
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

function startFrom(out, slot, layout) {
  out.source = { tab: layout.tab, selectedCaseId: layout.selectedCaseId, records: [], cases: {} };
  if (!slot) return;
  out.layoutKey = slot.key;
  out.save = layout.save;
}

// The state a trusted layout names. Entries of another layout, of a save
// known not to have finished, and those the layout retired are left out and
// go at the next save; entries no layout names load after the named ones.
function readNamed(records, cases, pageEntries, chosen, others, out) {
  const { layout } = chosen;
  startFrom(out, chosen, layout);
  out.pages = layout.pages ? layout.pageLists.map((p) => ({ ...p })) : null;
  const named = new Set();
  for (const k of layout.records) named.add(RECORD_PREFIX + k);
  for (const k of layout.caseEntries) named.add(CASE_PREFIX + k);
  for (const p of layout.pages || []) named.add(PAGE_PREFIX + p);
  const gone = new Set(layout.retired);
  for (const other of others) {
    for (const k of other.layout.records) gone.add(RECORD_PREFIX + k);
    for (const k of other.layout.caseEntries) gone.add(CASE_PREFIX + k);
  }
  for (const [map, prefix] of [[records, RECORD_PREFIX], [cases, CASE_PREFIX], [pageEntries, PAGE_PREFIX]]) {
    for (const suffix of map.keys()) {
      const key = prefix + suffix;
      if (named.has(key)) continue;
      if (keySave(suffix) > layout.save) {
        out.unfinished = true;
        gone.add(key);
      }
      if (prefix === PAGE_PREFIX || gone.has(key)) out.leftover.push(key);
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
      takeRecord(out, ids, key, records.get(suffix));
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
      takeCase(out, mapKeys, key, mapKey, cases.get(suffix));
    }
  });
  for (const suffix of records.keys()) {
    const key = RECORD_PREFIX + suffix;
    if (named.has(key) || gone.has(key)) continue;
    out.unnamed += 1;
    takeRecord(out, ids, key, records.get(suffix));
  }
  for (const suffix of cases.keys()) {
    const key = CASE_PREFIX + suffix;
    if (named.has(key) || gone.has(key)) continue;
    out.unnamed += 1;
    takeCase(out, mapKeys, key, caseMapKey(suffix), cases.get(suffix));
  }
  // Unnamed records and twice-named ones change the order the pages give.
  if (out.pages && (out.unnamed > 0 || out.twiceNamed > 0 || out.missing > 0)) out.pages = null;
}

// The newest copy of every record and case, where no layout can be trusted:
// in the order of the newest readable layout (`base`), a record at the place
// of its named copy (or of its id); records it does not name first (a seal
// puts its record first), newest first; cases it does not name after the
// rest. Every other copy stays until a save has committed over it.
function readNewestCopies(records, cases, base, out) {
  const layout = base?.layout || { tab: 'records', selectedCaseId: null, records: [], cases: [], caseEntries: [] };
  out.unsure = { layout: Boolean(base) };
  startFrom(out, base, layout);
  out.pages = null;
  const place = new Map(layout.records.map((k, i) => [k, i]));
  const placeOfId = new Map();
  layout.records.forEach((k, i) => { if (!placeOfId.has(keyId(k))) placeOfId.set(keyId(k), i); });
  const groups = new Map();
  for (const [suffix, value] of records) {
    const record = readEntry(value);
    const id = record && storedRecordId(record) ? storedRecordId(record) : keyId(suffix);
    if (!groups.has(id)) groups.set(id, Object.assign([], { id }));
    groups.get(id).push({ suffix, value, save: keySave(suffix) });
  }
  const at = (list) => Math.min(...list.map((c) => place.get(c.suffix) ?? Infinity), placeOfId.get(list.id) ?? Infinity);
  for (const list of groups.values()) {
    list.sort((a, b) => (b.save - a.save) || ((place.get(a.suffix) ?? Infinity) - (place.get(b.suffix) ?? Infinity)));
    list.at = at(list);
  }
  const ordered = [...groups.values()].sort((a, b) => {
    if (a.at === Infinity || b.at === Infinity) return a.at === b.at ? b[0].save - a[0].save : (a.at === Infinity ? -1 : 1);
    return a.at - b.at;
  });
  const ids = new Set();
  for (const list of ordered) {
    let loaded = false;
    for (const copy of list) {
      const key = RECORD_PREFIX + copy.suffix;
      if (loaded) out.leftover.push(key);
      else loaded = takeRecord(out, ids, key, copy.value);
    }
  }
  const casePlace = new Map(layout.caseEntries.map((k, i) => [k, i]));
  const caseGroups = new Map();
  for (const [suffix, value] of cases) {
    const mapKey = casePlace.has(suffix) ? layout.cases[casePlace.get(suffix)] : caseMapKey(suffix);
    if (!caseGroups.has(mapKey)) caseGroups.set(mapKey, []);
    caseGroups.get(mapKey).push({ suffix, value, save: keySave(suffix) });
  }
  const caseAt = (list) => Math.min(...list.map((c) => casePlace.get(c.suffix) ?? Infinity));
  const caseOrder = [...caseGroups.entries()].sort(([, a], [, b]) => {
    const [pa, pb] = [caseAt(a), caseAt(b)];
    return pa === pb ? 0 : (pa < pb ? -1 : 1);
  });
  const mapKeys = new Set();
  for (const [mapKey, list] of caseOrder) {
    list.sort((a, b) => b.save - a.save);
    list.forEach((copy, i) => {
      const key = CASE_PREFIX + copy.suffix;
      if (i > 0) out.leftover.push(key);
      else takeCase(out, mapKeys, key, mapKey, copy.value);
    });
  }
  out.missing = layout.records.filter((k) => !records.has(k) && !groups.has(keyId(k))).length
    + (layout.pagesMissing || 0);
}

// --- whole states ---------------------------------------------------------------------------

// The layout in `entries` (key → text: a committed image's, or what a store
// holds) with its record keys.
function layoutIn(entries) {
  const key = LAYOUT_KEYS.find((k) => entries.has(k));
  const layout = key ? readLayout(entries.get(key)) : null;
  return layout ? resolvePages(layout, (page) => entries.get(PAGE_PREFIX + page)) : null;
}

// The state that `entries` hold.
export function stateFromEntries(entries) {
  const layout = layoutIn(entries);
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

// The one text that the entries stand for: JSON.stringify of the state they hold.
export function assembledStateText(entries) {
  const layout = layoutIn(entries) || { tab: 'records', selectedCaseId: null, records: [], cases: [], caseEntries: [] };
  const text = (v) => (typeof v === 'string' ? v : JSON.stringify(v ?? null));
  const records = layout.records.map((k) => text(entries.get(RECORD_PREFIX + k))).join(',');
  const cases = layout.cases.map((k, i) => `${JSON.stringify(k)}:${text(entries.get(CASE_PREFIX + layout.caseEntries[i]))}`).join(',');
  return `{"v":${STATE_VERSION},"tab":${JSON.stringify(layout.tab)},"selectedCaseId":${JSON.stringify(layout.selectedCaseId)},`
    + `"records":[${records}],"cases":{${cases}}}`;
}

// --- whole stores ---------------------------------------------------------------------------

// The entries (pages and both layouts) that name `suffixes` and `cases` ([map
// key, entry key after the prefix]) as the store's whole state, numbered `save`.
export function wholeLayouts(shape, suffixes, cases, save, extra = {}) {
  const out = new Map();
  const pages = splitPages(suffixes).map((list, i) => {
    const key = `${i}${SAVE_MARK}${save}`;
    out.set(PAGE_PREFIX + key, JSON.stringify(list));
    return key;
  });
  for (const [key, text] of layoutPair(shape, pages, cases, save, extra)) out.set(key, text);
  return out;
}


// The one-time moves from what older versions stored, made before the state
// loads: the one-text state (under STATE_KEY) into entries, and the unsealed
// layouts of the version before (which listed every record key) into sealed
// layouts and pages naming the same entries. Nothing is removed before what
// replaces it reads back; a move cut short is made again at the next start.
// (Texts that local storage still holds are moved into the database by the
// store itself, before its first read.)

import { arrayOr, objectOr, parseJsonSafe, textOr } from './util.js';
import {
  CASE_PREFIX, LAYOUT_KEY, MOVED_FROM_KEY, PAGE_PREFIX, RECORD_PREFIX, STATE_KEY, readStateEntries, readValues,
  removeIfHeld, writeTexts,
} from './store.js';
import {
  assembledStateText, isLayoutKey, keySave, readEntryState, readLayout, textDigest, uniqueKey, wholeLayouts,
} from './entries.js';
import { dropsStoredData, normalizeState, stateSource, unreadableState } from './shape.js';
import { bothLayoutsNoticeText, recoveryNoticeText } from './storenotices.js';

// Layouts of the version before, as readEntryState read them (`read`): the
// entries stay, and pages and two sealed layouts naming what loaded are
// written (the pages first, the layouts in one step), the entries left out
// retired. Until that has committed a start reads the older layouts again.
// Gives what a start then reads; when the write fails, `read` itself with no
// committed layout (the session's first save writes both slots).
export async function moveLegacyLayouts(read) {
  const { shape, suffixes, cases } = read.named;
  const all = wholeLayouts(shape, suffixes, cases, read.latest + 1, { retired: [...new Set(read.leftover)] });
  try {
    await writeTexts({ put: new Map([...all].filter(([k]) => !isLayoutKey(k))) });
    await writeTexts({ put: new Map([...all].filter(([k]) => isLayoutKey(k))) });
    // What the older layouts gave is still what the user is told.
    const moved = readEntryState(await readStateEntries());
    for (const what of ['keep', 'missing', 'twiceNamed', 'unnamed', 'duplicates', 'rebuilt', 'unfinished']) moved[what] = read[what];
    return moved;
  } catch {
    read.image.layoutKey = null;
    return read;
  }
}

// The highest save number in what readStateEntries gave.
function highestSave(held) {
  let latest = 0;
  for (const [, value] of held.layouts || []) latest = Math.max(latest, readLayout(value)?.save ?? 0);
  for (const [k] of [...held.records, ...held.cases, ...(held.pages || [])]) latest = Math.max(latest, keySave(k));
  return latest;
}

// The entries of a one-text state, each member as it was stored (not
// normalised again), so that loading them gives what loading the text gave.
function entriesOfText(parsed, save) {
  const src = stateSource(parsed);
  const entries = new Map();
  const used = new Set();
  const suffixes = arrayOr(src.records).map((raw, i) => {
    const o = objectOr(raw);
    const id = (o && (textOr(objectOr(o.integrity)?.recordId) || textOr(o.id))) || `#${i + 1}`;
    const key = uniqueKey(used, id);
    entries.set(RECORD_PREFIX + key, JSON.stringify(raw));
    return key;
  });
  const cases = objectOr(src.cases) || {};
  const caseList = Object.keys(cases).map((key) => {
    entries.set(CASE_PREFIX + key, JSON.stringify(cases[key]));
    return [key, key];
  });
  const shape = normalizeState({ tab: src.tab, selectedCaseId: src.selectedCaseId });
  for (const [key, text] of wholeLayouts(shape, suffixes, caseList, Math.max(1, save || 1))) entries.set(key, text);
  return entries;
}

// What the store holds in entries now (key → value), as readStateEntries gave it.
function heldEntries(held) {
  const out = new Map();
  for (const [k, v] of held.layouts || []) out.set(k, v);
  if (!held.layouts && held.layout !== undefined) out.set(LAYOUT_KEY, held.layout);
  for (const [k, v] of held.records) out.set(RECORD_PREFIX + k, v);
  for (const [k, v] of held.cases) out.set(CASE_PREFIX + k, v);
  for (const [k, v] of held.pages || []) out.set(PAGE_PREFIX + k, v);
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
  const entries = entriesOfText(parsed, highestSave(held) + 1);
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


// A record's fields, declared once in record_fields.json, in the order a
// stored record holds them. Each field has:
//   name      its member in the stored record (and in the ranking engine's)
//   view      its member in the record's current view (`name` unless given)
//   snapshot  its member in a revision; null when no seal covers it
//   kind      how it is normalised: id, time, choice (kept as it is, `default`
//             when absent), text, party, parties, envelope (the seal chain)
//   default   a choice's value when the record has none
//   form      a form's first value, where that is not `default`
//   compare   how a record's value is held against its last revision's:
//             text, party (role and name), or null (not compared)
//   engine    whether the ranking engine takes it (a native test holds these
//             equal to its record's fields, in order)
// `revisionOrder` is the order in which a revision stores the snapshots that
// follow its facts; a new sealed field goes at its end.

import table from './record_fields.json' with { type: 'json' };
import { arrayOr, makeId, nowIso, objectOr, orDefault, textOr, trimmedText } from './util.js';
import { normalizeActor, normalizeNamedActors } from './parties.js';

const freeze = (rows) => Object.freeze(rows.map((row) => Object.freeze(row)));

export const RECORD_FIELDS = freeze(table.fields.map((f) => ({
  ...f,
  view: f.view || f.name,
  sealed: f.snapshot !== null,
})));

const byName = new Map(RECORD_FIELDS.map((f) => [f.name, f]));

// The stored record's members, in their order.
export const RECORD_MEMBERS = Object.freeze(RECORD_FIELDS.map((f) => f.name));

// The members the ranking engine decodes, in its record's order.
export const ENGINE_RECORD_KEYS = Object.freeze(RECORD_FIELDS.filter((f) => f.engine).map((f) => f.name));

// The record's sealed fields whose snapshots a revision stores after its
// facts (the id and the time stand among the facts), in that order.
const bySnapshot = new Map(RECORD_FIELDS.filter((f) => f.sealed).map((f) => [f.snapshot, f]));
export const SNAPSHOT_FIELDS = freeze(table.revisionOrder.map((key) => bySnapshot.get(key)));

// The fields that a record's current view is compared on with its last revision.
export const COMPARED_FIELDS = freeze(RECORD_FIELDS.filter((f) => f.compare));

// The value a form starts with for a field.
export const formStart = (name) => {
  const f = byName.get(name);
  return f.form ?? f.default ?? '';
};

// The normal form of a present value of each kind (the id's and the time's
// fallbacks are the callers').
const KIND_VALUE = {
  id: (v) => textOr(v),
  time: (v) => textOr(v),
  choice: (v) => v,
  text: (v) => textOr(v),
  party: normalizeActor,
  parties: normalizeNamedActors,
  envelope: (v) => v,
};

// The field's normal value: a choice's default, a party's stand-in, '' for
// a text when it is null or absent.
export function normalFieldValue(field, value) {
  return field.kind === 'choice' ? orDefault(value, field.default) : KIND_VALUE[field.kind](value);
}

// The field's value from a stored revision's snapshot, or `fallback` where
// the snapshot is null or absent.
export function fieldFromSnapshot(field, value, fallback) {
  return value === null || value === undefined ? fallback : KIND_VALUE[field.kind](value);
}

// A snapshot as a revision's payload holds it: a party's role and name as
// texts, the rest as given (a text as text).
function snapshotActor(value) {
  const o = objectOr(value) || {};
  return { type: textOr(o.type, '외부인'), name: trimmedText(o.name) };
}

export function payloadSnapshot(field, value) {
  switch (field.kind) {
    case 'party': return snapshotActor(value);
    case 'parties': return arrayOr(value).map(snapshotActor);
    case 'choice': return value;
    default: return textOr(value);
  }
}

// Whether two values of a compared field agree.
export function sameFieldValue(field, a, b) {
  const same = (x, y) => textOr(x) === textOr(y);
  if (field.compare === 'party') return same(a.type, b.type) && same(a.name, b.name);
  return same(a, b);
}

// A record's normal members (the id and the time with fresh ones where they
// are missing), the seal chain as given; in the stored order.
export function normalRecordMembers(o) {
  const out = {};
  for (const f of RECORD_FIELDS) {
    if (f.kind === 'id') out[f.name] = textOr(o[f.name], makeId('REC'));
    else if (f.kind === 'time') out[f.name] = textOr(o[f.name], nowIso());
    else out[f.name] = normalFieldValue(f, o[f.name]);
  }
  return out;
}

// Sanity of the table itself, when the page loads.
(function checkTable() {
  const names = new Set(RECORD_MEMBERS);
  if (names.size !== RECORD_FIELDS.length) throw new Error('record fields: a name twice');
  for (const f of RECORD_FIELDS) {
    if (!Object.hasOwn(KIND_VALUE, f.kind)) throw new Error(`record field ${f.name}: unknown kind ${f.kind}`);
    if (f.kind === 'choice' && typeof f.default !== 'string') throw new Error(`record field ${f.name}: no default`);
  }
  const head = RECORD_FIELDS.filter((f) => f.sealed && (f.kind === 'id' || f.kind === 'time'));
  const rest = RECORD_FIELDS.filter((f) => f.sealed && !head.includes(f));
  if (SNAPSHOT_FIELDS.length !== rest.length || rest.some((f) => !SNAPSHOT_FIELDS.includes(f))) {
    throw new Error('record fields: revisionOrder must list every sealed field\'s snapshot once');
  }
}());

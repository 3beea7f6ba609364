// Parties of records and cases: a role and a name.

import { arrayOr, objectOr, trimmedText } from './util.js';

export function normalizeActor(value) {
  const o = objectOr(value);
  if (!o) return { type: '외부인', name: '' };
  return { type: o.type === null || o.type === undefined ? '외부인' : o.type, name: trimmedText(o.name) };
}

function normalizeNamedActor(value) {
  const actor = normalizeActor(value);
  return actor.name ? actor : null;
}

export function normalizeNamedActors(value) {
  return arrayOr(value).map(normalizeNamedActor).filter(Boolean);
}

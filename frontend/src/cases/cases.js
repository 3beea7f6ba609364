// Case membership and party helpers.

const str = (v) => (v === null || v === undefined ? '' : String(v));

export function sameActor(a, b) {
  const pa = a || {};
  const pb = b || {};
  return str(pa.type) === str(pb.type) && str(pa.name).trim() === str(pb.name).trim();
}

// A copy of the list with the party appended, unless its name is empty or an
// equal party is already there.
export function addActor(list, party) {
  const out = Array.isArray(list) ? [...list] : [];
  const p = party || {};
  const name = str(p.name).trim();
  if (!name) return out;
  const next = { type: p.type, name };
  if (out.some((q) => sameActor(q, next))) return out;
  out.push(next);
  return out;
}

export function resolveNameChoice(choice, typed) {
  const c = str(choice).trim();
  return c === '' || c === '__OTHER__' ? str(typed).trim() : c;
}

export function casesWithRecord(record, cases) {
  const id = record && record.id;
  const map = cases && typeof cases === 'object' ? cases : {};
  return Object.values(map).filter((c) => c && Array.isArray(c.recordIds) && c.recordIds.includes(id));
}

// The case named by the state's `selectedCaseId`, or null.
export function selectedCase(state) {
  const id = state && state.selectedCaseId;
  if (id === null || id === undefined) return null;
  const cases = state.cases && typeof state.cases === 'object' ? state.cases : {};
  return Object.prototype.hasOwnProperty.call(cases, id) ? cases[id] : null;
}

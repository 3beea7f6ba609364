// The ranking client: the two engine calls, the main-party pre-filter, making
// a case from the engine's picks and adding records to a case with a fresh
// ranking.

import { callNative } from '../core/native.js';
import { ENGINE_ADVISE, ENGINE_RANK } from '../core/commands.js';
import { makeId, nowIso, setMember, textOr } from '../core/util.js';
import { partyTitle } from '../core/vocab.js';
import { normalizeCase } from '../core/shape.js';
import { caseRecordIds, DEFAULT_MAX_RESULTS, MAX_RESULTS_LIMIT, sameActor } from '../core/cases.js';
import { ENGINE_RECORD_KEYS } from '../core/recordfields.js';

const listOf = (v) => (Array.isArray(v) ? v : []);
const mapOf = (v) => (v !== null && typeof v === 'object' ? v : {});

// The value as a number clamped to 1…400 (an empty text and null read as 0);
// anything that is no finite number gives 80. Fractions stay.
export function clampMaxResults(value) {
  let n;
  try {
    n = Number(value);
  } catch {
    return DEFAULT_MAX_RESULTS;
  }
  if (!Number.isFinite(n)) return DEFAULT_MAX_RESULTS;
  return Math.min(MAX_RESULTS_LIMIT, Math.max(1, n));
}

// The limit as the engine takes it: a whole number in 1…400. A stored limit
// that is fractional, negative or no number (restored or imported data) must
// not make the case unrankable.
export function engineLimit(value) {
  return Math.floor(clampMaxResults(value));
}

// The case's own limit, 80 when it has none.
function caseLimit(caseItem) {
  const v = caseItem ? caseItem.maxResults : undefined;
  return v === undefined || v === null ? DEFAULT_MAX_RESULTS : clampMaxResults(v);
}

// The case as the engine is sent it: the whole object, with a limit the
// decoder accepts. The stored case keeps its own value.
function engineCase(caseItem) {
  const c = mapOf(caseItem);
  if (!Object.prototype.hasOwnProperty.call(c, 'maxResults') || c.maxResults === null) return c;
  return { ...c, maxResults: engineLimit(c.maxResults) };
}

// A record as the engine is sent it: the members the engine decodes (the keys
// of its record table, in its order; a native test holds the two equal); the
// rest (the seal history above all) stays in the page. Anything that is no
// plain object goes as it is, so that the engine refuses it with its own words.
function engineRecords(records) {
  if (!Array.isArray(records)) return records;
  return records.map((r) => {
    if (r === null || typeof r !== 'object' || Array.isArray(r)) return r;
    const out = {};
    for (const key of ENGINE_RECORD_KEYS) if (Object.prototype.hasOwnProperty.call(r, key)) out[key] = r[key];
    return out;
  });
}

export function callEngineRank(records, caseItem, options) {
  const args = { records: engineRecords(records), caseItem: engineCase(caseItem) };
  if (options !== undefined && options !== null) {
    const opts = {};
    if (options.limit !== undefined && options.limit !== null) opts.maxResults = engineLimit(options.limit);
    for (const key of ['weights', 'minScore', 'minTextSim']) {
      if (options[key] !== undefined && options[key] !== null) opts[key] = options[key];
    }
    args.opts = opts;
  }
  return callNative(ENGINE_RANK, args);
}

export function callEngineAdvise(records, caseItem) {
  return callNative(ENGINE_ADVISE, { records: engineRecords(records), caseItem: engineCase(caseItem) });
}

export function adviseForCase(caseItem, records) {
  return callEngineAdvise(records, caseItem);
}

// Ranks the records against the case; with `onlyMainActor` only the main
// party's records (type and trimmed name) are offered. Results for ids that
// were not sent are dropped.
export async function rankCaseRecords(records, caseItem, limit) {
  const all = listOf(records);
  const c = mapOf(caseItem);
  const parties = listOf(c.actors);
  const kept = c.onlyMainActor === true && parties.length > 0
    ? all.filter((r) => r && sameActor(r.actor, parties[0]))
    : all;
  const answer = await callEngineRank(kept, c, { limit });
  const index = new Map();
  for (const r of kept) if (r) index.set(textOr(r.id), r);
  const out = [];
  for (const res of listOf(answer)) {
    if (!res || typeof res !== 'object') continue;
    const id = textOr(res.id);
    if (!index.has(id)) continue;
    out.push({
      id,
      score: res.score,
      rank: res.rank,
      reasons: Array.isArray(res.reasons) ? res.reasons : [],
      components: res.components,
      record: index.get(id),
    });
  }
  return out;
}

// The title of a case created without one: first party, the query's start,
// "관련 사건".
export function defaultCaseTitle(parties, query) {
  const first = listOf(parties)[0];
  const who = first ? partyTitle(first) : '미정';
  const chars = Array.from(textOr(query).trim());
  const what = chars.length > 12 ? chars.slice(0, 12).join('') + '...' : chars.join('');
  return `${who} ${what} 관련 사건`.replace(/\s+/gu, ' ').trim();
}

function scoresFrom(ranked) {
  const scores = {};
  const components = {};
  for (const r of ranked) {
    setMember(scores, r.id, r.score);
    setMember(components, r.id, r.components);
  }
  return { scores, components };
}

export async function createCase(input, records, idMaker = () => makeId('CASE'), clock = nowIso) {
  const inp = mapOf(input);
  const title = textOr(inp.title).trim();
  if (!title) return { error: '방어파일 이름을 입력하세요', pickedCount: 0 };
  const caseItem = {
    id: idMaker(),
    title,
    actors: listOf(inp.actors)
      .filter((p) => p && textOr(p.name).trim() !== '')
      .map((p) => ({ type: p.type, name: textOr(p.name).trim() })),
    onlyMainActor: inp.onlyMainActor === true,
    sensFilter: inp.sensFilter === undefined || inp.sensFilter === null ? 'any' : inp.sensFilter,
    status: inp.status === undefined || inp.status === null ? '진행중' : inp.status,
    createdAt: clock(),
    steps: [],
    // In the stored member order, so that the report hash of a new case is
    // the one it has after a reload.
    advisors: [],
    query: textOr(inp.query).trim(),
    timeFrom: textOr(inp.timeFromISO),
    timeTo: textOr(inp.timeToISO),
    maxResults: inp.maxResults === undefined || inp.maxResults === null
      ? DEFAULT_MAX_RESULTS : clampMaxResults(inp.maxResults),
    recordIds: [],
    scoreByRecordId: {},
    componentsByRecordId: {},
  };
  const ranked = await rankCaseRecords(records, caseItem, caseItem.maxResults);
  const { scores, components } = scoresFrom(ranked);
  caseItem.recordIds = ranked.map((r) => r.id);
  caseItem.scoreByRecordId = scores;
  caseItem.componentsByRecordId = components;
  return { caseItem, pickedCount: caseItem.recordIds.length };
}

export async function createCaseWithAdvice(input, records, idMaker, clock) {
  const made = await createCase(input, records, idMaker, clock);
  if (!made.caseItem) return made;
  const advisors = await callEngineAdvise(listOf(records), made.caseItem);
  // The guides as storing and loading them gives them.
  const caseItem = normalizeCase({ ...made.caseItem, advisors: Array.isArray(advisors) ? advisors : [] });
  return { caseItem, pickedCount: made.pickedCount };
}

// Records not yet in the case, ranked against it. The case's limit counts its
// own members too, which are dropped afterwards.
export async function rankUpdateCandidates(caseItem, records) {
  const ranked = await rankCaseRecords(records, caseItem, caseLimit(caseItem));
  const inCase = new Set(caseRecordIds(caseItem));
  return ranked.filter((r) => !inCase.has(r.id));
}

// Appends the ids and ranks the whole case again: every member starts at
// score 0, then every ranked result writes its score and components. Without
// a record list only the ids are appended.
export async function addRecordsToCase(caseItem, records, ids) {
  const c = mapOf(caseItem);
  const recordIds = caseRecordIds(c);
  for (const raw of listOf(ids)) {
    const id = textOr(raw).trim();
    if (id && !recordIds.includes(id)) recordIds.push(id);
  }
  const scores = { ...mapOf(c.scoreByRecordId) };
  const components = { ...mapOf(c.componentsByRecordId) };
  if (!Array.isArray(records)) {
    const next = { ...c, recordIds };
    if (c.scoreByRecordId !== undefined) next.scoreByRecordId = c.scoreByRecordId;
    if (c.componentsByRecordId !== undefined) next.componentsByRecordId = c.componentsByRecordId;
    return next;
  }
  const ranked = await rankCaseRecords(records, { ...c, recordIds }, caseLimit(c));
  for (const id of recordIds) setMember(scores, id, 0);
  for (const r of ranked) {
    setMember(scores, r.id, r.score);
    setMember(components, r.id, r.components);
  }
  return { ...c, recordIds, scoreByRecordId: scores, componentsByRecordId: components };
}

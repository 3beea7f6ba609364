// The score breakdown of one record of a case: the engine's stored components
// where the case has them, else the same quantities computed with the
// engine's token rule, weights and thresholds.

import { inTimeRange } from '../core/vocab.js';
import { textOr } from '../core/util.js';

const own = (obj, key) => obj !== null && typeof obj === 'object' && Object.prototype.hasOwnProperty.call(obj, key);

const FALLBACK = Object.freeze({ wText: 2, wActor: 2.5, wRelated: 1, minTextSim: 0.34, minScore: 0.8 });

function isBreakdownTokenChar(ch) {
  const c = textOr(ch).codePointAt(0);
  if (c === undefined) return false;
  return (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a)
    || (c >= 0xac00 && c <= 0xd7a3) || (c >= 0x3131 && c <= 0x3163);
}

const utf8Length = (text) => Array.from(text).reduce((n, ch) => n + (ch.codePointAt(0) < 0x80 ? 1 : 3), 0);

// Runs of token characters, lower-cased, repeats kept; a run of one ASCII
// character is too short to count.
export function breakdownTokens(text) {
  const tokens = [];
  let run = '';
  const flush = () => {
    if (run && utf8Length(run) >= 2) tokens.push(run.toLowerCase());
    run = '';
  };
  for (const ch of textOr(text).trim()) {
    if (isBreakdownTokenChar(ch)) run += ch;
    else flush();
  }
  flush();
  return tokens;
}

export function normalizeBreakdownText(text) {
  return textOr(text).toLowerCase().replace(/[\u200b\u200c\u200d\ufeff]/g, '')
    .split(/[\s\u0085]+/u).filter(Boolean).join(' ');
}

function actorKey(party) {
  const p = party || {};
  return `${textOr(p.type).trim()}::${textOr(p.name).trim()}`;
}

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);

// The stored components of the record, or null when the case has none.
function storedComponents(caseItem, recordId) {
  const map = caseItem && caseItem.componentsByRecordId;
  if (!own(map, recordId)) return null;
  const comp = map[recordId];
  return comp !== null && typeof comp === 'object' && !Array.isArray(comp) ? comp : null;
}

export function scoreBreakdown(caseItem, record) {
  const c = caseItem || {};
  const r = record || {};
  const comp = storedComponents(c, r.id);
  const num = (key, fallback) => (comp && isNumber(comp[key]) ? comp[key] : fallback);
  const bool = (key, fallback) => (comp && typeof comp[key] === 'boolean' ? comp[key] : fallback);

  const query = textOr(c.query).trim();
  const tokens = query ? breakdownTokens(query) : [];
  const summary = normalizeBreakdownText(r.summary);
  const found = tokens.filter((t) => summary.includes(t));
  const hits = num('qHit', found.length);
  const words = [...new Set(found)];
  const textSim = num('textSim', tokens.length ? hits / tokens.length : 0);
  const wText = num('wText', FALLBACK.wText);
  const keywordScore = num('keywordScore', textSim * wText);

  const keys = new Set((Array.isArray(c.actors) ? c.actors : [])
    .filter((p) => p && textOr(p.name).trim() !== '').map(actorKey));
  const actorMatch = bool('actorMatch', keys.has(actorKey(r.actor)));
  const wActor = num('wActor', FALLBACK.wActor);
  const actorScore = num('actorScore', actorMatch ? wActor : 0);
  const related = (Array.isArray(r.related) ? r.related : []).filter((p) => p && keys.has(actorKey(p)));
  const wRelated = num('wRelated', FALLBACK.wRelated);
  const relatedHits = num('relatedHits', related.length);
  const relatedScore = num('relatedScore', relatedHits * wRelated);
  const minTextSim = num('minTextSim', FALLBACK.minTextSim);
  const minScore = num('minScore', FALLBACK.minScore);

  const computedTotal = keywordScore + actorScore + relatedScore;
  const scores = c.scoreByRecordId;
  const stored = own(scores, r.id) && isNumber(scores[r.id]) ? scores[r.id] : null;
  const shownTotal = stored === null ? computedTotal : stored;

  const hasRange = textOr(c.timeFrom) !== '' || textOr(c.timeTo) !== '';
  const inRange = inTimeRange(r.ts, textOr(c.timeFrom), textOr(c.timeTo));
  const signal = actorMatch || relatedHits > 0 || (tokens.length ? textSim >= minTextSim : true);
  const verdict = (!hasRange || inRange) && signal && computedTotal >= minScore;

  return {
    hasComponents: comp !== null,
    tokens, hits, words, textSim, wText, keywordScore,
    actorMatch, wActor, actorScore,
    related, wRelated, relatedHits, relatedScore,
    minTextSim, minScore,
    computedTotal, storedScore: stored, shownTotal,
    hasRange, inRange, verdict,
  };
}

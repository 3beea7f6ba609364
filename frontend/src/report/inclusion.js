// Why a record is in a case report: period, keyword hits, ranks and the
// inclusion basis with its text and chips.

import { escapeHtml, textOr, trimmedText } from '../core/util.js';
import { sameActor } from '../core/cases.js';

export function inReportPeriod(time, from, to) {
  const t = textOr(time);
  if (!t) return true;
  const f = trimmedText(from);
  const e = trimmedText(to);
  if (f && t < f) return false;
  if (e && t > e) return false;
  return true;
}

const TOKEN_RUN = /[a-z0-9\uAC00-\uD7A3\u3131-\u3163]+/g;

export function reportTokens(text) {
  return (textOr(text).toLowerCase().match(TOKEN_RUN) || []).filter((t) => t.length >= 2);
}

export function reportKeywordHits(query, summary) {
  const tokens = reportTokens(query);
  if (tokens.length === 0) return { hit: 0, total: 0 };
  const text = textOr(summary).toLowerCase();
  return { hit: tokens.filter((t) => text.includes(t)).length, total: tokens.length };
}

// A stored score, when it is a usable number.
export function storedScore(scores, id) {
  if (!scores || typeof scores !== 'object') return null;
  if (!Object.prototype.hasOwnProperty.call(scores, textOr(id))) return null;
  const v = scores[textOr(id)];
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

// { rankOf(id) → rank or null, total }: by score descending, equal scores by
// id; records without a score sort last and get no rank.
export function reportRanks(records, scores) {
  const list = (Array.isArray(records) ? records : []).map((r) => {
    const id = textOr(r && r.id);
    return { id, score: storedScore(scores, id) };
  });
  const sorted = list.slice().sort((a, b) => {
    const sa = a.score === null ? -Infinity : a.score;
    const sb = b.score === null ? -Infinity : b.score;
    if (sa !== sb) return sb - sa;
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
  });
  const ranks = new Map();
  sorted.forEach((entry, i) => {
    if (entry.score !== null && !ranks.has(entry.id)) ranks.set(entry.id, i + 1);
  });
  return { rankOf: (id) => (ranks.has(textOr(id)) ? ranks.get(textOr(id)) : null), total: list.length };
}

export function inclusionBasis(record, caseItem, score, rank, total, isSnapshot) {
  const r = record && typeof record === 'object' ? record : {};
  const c = caseItem && typeof caseItem === 'object' ? caseItem : {};
  const parties = Array.isArray(c.actors) ? c.actors : [];
  const related = Array.isArray(r.related) ? r.related : [];
  const hasScore = typeof score === 'number' && Number.isFinite(score);
  const hasRange = Boolean(trimmedText(c.timeFrom) || trimmedText(c.timeTo));
  const hits = reportKeywordHits(c.query, r.summary);
  return {
    isSnapshot: Boolean(isSnapshot),
    basisLabel: isSnapshot ? '스냅샷' : hasScore ? '자동(랭킹)' : '자동',
    isMainActor: parties.length > 0 && sameActor(r.actor, parties[0]),
    actorHit: parties.some((p) => sameActor(r.actor, p)),
    relatedHits: related.filter((q) => parties.some((p) => sameActor(q, p))).length,
    hasRange,
    inRange: hasRange ? inReportPeriod(r.ts, c.timeFrom, c.timeTo) : true,
    qHit: hits.hit,
    qTotal: hits.total,
    score: hasScore ? score : null,
    rank: typeof rank === 'number' && rank > 0 ? rank : null,
    total: typeof total === 'number' ? total : 0,
  };
}

// The reasons in their order, each as [text, chip text, tone].
function reasonParts(b) {
  const parts = [[b.basisLabel, b.basisLabel, false]];
  if (b.isMainActor) parts.push(['주요 당사자(기본 포함)', '주요 당사자', true]);
  else if (b.actorHit) parts.push(['당사자 일치', '당사자', false]);
  if (b.relatedHits > 0) parts.push([`관련자 ${b.relatedHits}`, `관련자 ${b.relatedHits}`, false]);
  if (b.qTotal > 0) parts.push([`키워드 ${b.qHit}/${b.qTotal}`, `키워드 ${b.qHit}/${b.qTotal}`, false]);
  if (b.hasRange) {
    const inside = b.inRange ? '기간 내' : '기간 외';
    parts.push([inside, inside, false]);
  }
  if (b.score !== null) {
    const score = `점수 ${b.score.toFixed(2)}`;
    parts.push([
      score + (b.rank !== null ? `(#${b.rank}/${b.total})` : ''),
      score + (b.rank !== null ? ` #${b.rank}/${b.total}` : ''),
      true,
    ]);
  }
  return parts;
}

export function inclusionReasonText(basis) {
  return reasonParts(basis).map(([text]) => text).join(' · ');
}

export function inclusionChips(basis) {
  const chips = reasonParts(basis)
    .map(([, text, tone]) => `<span class="chip${tone ? ' chipTone' : ''}">${escapeHtml(text)}</span>`);
  return `<div class="paperReason">${chips.join('')}</div>`;
}

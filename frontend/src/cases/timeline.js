// The opened case's timeline: record cards grouped under local day pills.

import { escapeHtml, localDateKey, timeOfText, truncateText } from '../core/util.js';
import { inTimeRange, partyTitle, placeLabel, queryWords, sameParty } from '../core/vocab.js';
import { sealMetaBlock } from '../core/integrity.js';
import { markup } from '../shell/markup.js';

const str = (v) => (v === null || v === undefined ? '' : String(v));
const trim = (v) => str(v).trim();
const pad = (n, w = 2) => String(n).padStart(w, '0');

export function dayPillText(text) {
  const d = timeOfText(text);
  if (!d) return str(text).slice(0, 10);
  return `${pad(d.getFullYear(), 4)}. ${pad(d.getMonth() + 1)}. ${pad(d.getDate())}. (${d.toLocaleDateString('ko-KR', { weekday: 'short' })})`;
}

export function timelineEventTime(ev) {
  const item = ev && (ev.record || ev.advisor || ev.step);
  return item ? str(item.ts) : '';
}

// What the cards compare against, built once per drawing.
export function timelineContext(caseItem) {
  const c = caseItem || {};
  return {
    actors: Array.isArray(c.actors) ? c.actors : [],
    words: queryWords(c.query),
    timeFrom: str(c.timeFrom),
    timeTo: str(c.timeTo),
  };
}

export function recordChips(record, ctx) {
  const chips = [];
  try {
    const r = record || {};
    if (ctx.actors.length && ctx.actors.some((p) => sameParty(p, r.actor))) chips.push('주체일치');
    const from = trim(ctx.timeFrom);
    const to = trim(ctx.timeTo);
    if ((from || to) && inTimeRange(r.ts, from, to)) chips.push('기간내');
    const summary = str(r.summary).toLowerCase();
    for (const w of ctx.words.filter((word) => summary.includes(word)).slice(0, 2)) chips.push(`키워드:${w}`);
  } catch {
    // keep what was made
  }
  return chips;
}

const isScore = (v) => typeof v === 'number' && Number.isFinite(v);

export function timelineItem(ev, ctx) {
  if (!ev || ev.kind !== 'record' || !ev.record) return '';
  const r = ev.record;
  const tags = markup.tags([
    isScore(ev.score) ? markup.tag(`AI점수 ${ev.score.toFixed(2)}`, 'tag butter') : '',
    markup.tag(truncateText(partyTitle(r.actor), 18)),
    markup.tag(placeLabel(r.place, r.placeOther)),
  ]);
  const id = escapeHtml(r.id);
  return '<div class="tItem"><div class="dot tDot" aria-hidden="true"></div><div class="tCard">'
    + tags
    + markup.chipsMini(recordChips(r, ctx))
    + `<div class="title tTitle">${escapeHtml(r.summary)}</div>`
    + sealMetaBlock(r)
    + '<div class="aiTopActions tActions">'
    + `<button type="button" class="btn" data-action="view-timeline" data-kind="record" data-id="${id}">자세히</button>`
    + `<button type="button" class="btn ghost" data-action="remove-record-from-case" data-id="${id}">묶음에서 제외</button>`
    + '</div></div></div>';
}

// Day dividers wherever the local date changes; an event without a time
// joins the current day.
export function caseTimeline(events, ctx) {
  let lastDay = null;
  let html = '';
  for (const ev of Array.isArray(events) ? events : []) {
    const time = timelineEventTime(ev);
    if (time) {
      const day = localDateKey(time);
      if (day !== lastDay) {
        html += `<div class="tDay"><span class="tDayPill pill">${escapeHtml(dayPillText(time))}</span></div>`;
        lastDay = day;
      }
    }
    html += timelineItem(ev, ctx);
  }
  return `<div class="timelineWrap"><div class="timeline timelineEm">${html}</div></div>`;
}

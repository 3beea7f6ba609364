// The opened case's timeline: record cards grouped under local day pills.

import { escapeHtml, localDateKey, textOr, timeOfText, truncateText } from '../core/util.js';
import { inTimeRange, partyTitle, placeLabel, queryWords, sameParty } from '../core/vocab.js';
import { sealMetaBlock } from '../core/integrity.js';
import { markup } from '../shell/markup.js';
import { listVersion, windowedItems } from '../shell/windowed.js';
import { part } from '../shell/keyedparts.js';

const trim = (v) => textOr(v).trim();
const pad = (n, w = 2) => String(n).padStart(w, '0');

function dayPillText(text) {
  const d = timeOfText(text);
  if (!d) return textOr(text).slice(0, 10);
  return `${pad(d.getFullYear(), 4)}. ${pad(d.getMonth() + 1)}. ${pad(d.getDate())}. (${d.toLocaleDateString('ko-KR', { weekday: 'short' })})`;
}

function timelineEventTime(ev) {
  const item = ev && (ev.record || ev.advisor || ev.step);
  return item ? textOr(item.ts) : '';
}

// What the cards compare against, built once per drawing.
export function timelineContext(caseItem) {
  const c = caseItem || {};
  return {
    actors: Array.isArray(c.actors) ? c.actors : [],
    words: queryWords(c.query),
    timeFrom: textOr(c.timeFrom),
    timeTo: textOr(c.timeTo),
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
    const summary = textOr(r.summary).toLowerCase();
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

// Chunks of the drawn timeline end where a day does (so a day's pill sticks
// over all its cards), once they hold CHUNK_MIN cards; a longer day is cut
// at CHUNK_MAX.
const CHUNK_MIN = 20;
const CHUNK_MAX = 100;

// The time of each event that starts a new local day (null for the others)
// and the chunk starts, walked once per version of the list.
let dayMemo = { version: null, days: [], chunks: [0] };

function dayStarts(events, version) {
  if (dayMemo.version === version) return dayMemo;
  let lastDay = null;
  const days = events.map((ev) => {
    const time = timelineEventTime(ev);
    if (!time) return null;
    const day = localDateKey(time);
    if (day === lastDay) return null;
    lastDay = day;
    return time;
  });
  const chunks = [0];
  for (let i = 1; i < days.length; i += 1) {
    const held = i - chunks[chunks.length - 1];
    if ((held >= CHUNK_MIN && days[i]) || held >= CHUNK_MAX) chunks.push(i);
  }
  dayMemo = { version, days, chunks };
  return dayMemo;
}

const sameEvent = (a, b) => a === b || (a && b && a.record === b.record && a.score === b.score && a.kind === b.kind);

// Day dividers wherever the local date changes; an event without a time
// joins the current day. The cards are drawn in chunks as the timeline
// scrolls into view (the scrolling box carries windowBoxAttr('timeline')).
export function caseTimeline(events, ctx) {
  const list = Array.isArray(events) ? events : [];
  const version = listVersion('timeline', list, JSON.stringify(ctx), sameEvent);
  const { days, chunks } = dayStarts(list, version);
  const items = windowedItems('timeline', {
    count: list.length,
    starts: chunks,
    version,
    estimate: 190,
    chunkClass: 'timelineChunk',
    itemsHtml: (from, to) => {
      let html = '';
      for (let i = from; i < to; i += 1) {
        if (days[i]) html += `<div class="tDay"><span class="tDayPill pill">${escapeHtml(dayPillText(days[i]))}</span></div>`;
        html += timelineItem(list[i], ctx);
      }
      return html;
    },
  });
  return part('case-timeline', `<div class="timelineWrap"><div class="timeline timelineEm">${items}</div></div>`);
}

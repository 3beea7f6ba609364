// Day keys, short ids and the two de-duplication keys of the case report:
// key A (same day, party, place and wording) for the timeline table and the
// report hash, key B (same minute, party, place and wording up to punctuation)
// for the facts, the record list and the PDF.

import {
  localDateKey, textOr, timeOfText, trimmedText, truncateText,
} from '../core/util.js';
import { partyTitle, placeLabel } from '../core/vocab.js';

const pad = (n, width = 2) => String(n).padStart(width, '0');

export { localDateKey };

// The local time of day to the minute; a text that is no time stands for itself.
function localMinuteKey(value) {
  const d = timeOfText(value);
  if (!d) return textOr(value);
  return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function shortId(id) {
  const text = textOr(id);
  if (text.length <= 10) return text;
  return `${text.slice(0, 4)}…${text.slice(-4)}`;
}

export function normalizeSummaryKey(text) {
  return textOr(text)
    .toLowerCase()
    .replace(/[\u200B-\u200D\uFEFF]/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}

const recordOf = (value) => (value && typeof value === 'object' ? value : {});

export function summaryDedupeKey(record) {
  const r = recordOf(record);
  return [
    localDateKey(r.ts),
    partyTitle(r.actor),
    placeLabel(r.place, r.placeOther),
    normalizeSummaryKey(r.summary),
  ].join('|');
}

function firstOfEachKey(records, keyOf) {
  const seen = new Set();
  const out = [];
  for (const record of Array.isArray(records) ? records : []) {
    const key = keyOf(record);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(record);
  }
  return out;
}

export function dedupeBySummaryKey(records) {
  return firstOfEachKey(records, summaryDedupeKey);
}

export function normalizeReportKeyText(text) {
  return trimmedText(text)
    .toLowerCase()
    .replace(/\s+/gu, ' ')
    .replace(/[^\p{L}\p{N} ]/gu, '');
}

// Key B holds the minute as well, so two incidents of one day with the same
// party, place and wording both stay in the report.
function reportDedupeKey(record) {
  const r = recordOf(record);
  return [
    localDateKey(r.ts),
    localMinuteKey(r.ts),
    normalizeReportKeyText(partyTitle(r.actor)),
    normalizeReportKeyText(placeLabel(r.place, r.placeOther)),
    normalizeReportKeyText(truncateText(r.summary, 160)),
  ].join('|');
}

export function dedupeReportRecords(records) {
  return firstOfEachKey(records, reportDedupeKey);
}

// The report's records: key B de-duplicated, then by time (text order, stable).
export function reportRecords(caseRecordList) {
  return dedupeReportRecords(caseRecordList)
    .slice()
    .sort((a, b) => {
      const ta = textOr(recordOf(a).ts);
      const tb = textOr(recordOf(b).ts);
      return ta < tb ? -1 : ta > tb ? 1 : 0;
    });
}

// Groups in ascending key order, each keeping the records' order.
export function groupByLocalDate(records) {
  const groups = new Map();
  for (const record of Array.isArray(records) ? records : []) {
    const key = localDateKey(recordOf(record).ts);
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(record);
  }
  return [...groups.keys()].sort().map((key) => ({ key, records: groups.get(key) }));
}

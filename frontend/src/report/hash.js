// The report hash: SHA-256 of the case, its records (key A de-duplicated) and
// the time of hashing, through the platform's crypto; null when that fails.
// The open preview's hash is kept with the text of what it covers (the case
// and its records, without the time), so that a save can tell whether the
// hash still describes the case.

import { nowIso } from '../core/util.js';
import { dedupeBySummaryKey } from './dedupe.js';

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

// The compact JSON of {case, records}: what a report hash covers; null when
// it cannot be written.
export function reportCover(caseItem, caseRecordList) {
  try {
    return JSON.stringify({ case: caseItem, records: dedupeBySummaryKey(caseRecordList) });
  } catch {
    return null;
  }
}

// The hash of a cover with the time of hashing: the text is that of
// {case, records, generatedAt}, members in this order; null for no cover.
export async function hashCover(cover) {
  if (cover === null) return null;
  try {
    const text = `${cover.slice(0, -1)},"generatedAt":${JSON.stringify(nowIso())}}`;
    const digest = await globalThis.crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
    return hex(new Uint8Array(digest));
  } catch {
    return null;
  }
}

// The hash the preview shows, with its case and cover.
let kept = null;

export function keepPreviewHash(caseId, hash, cover) {
  kept = { caseId, hash, cover };
}

// Whether `hash`, shown for `caseId`, was taken from exactly `cover`.
export function previewHashCovers(caseId, hash, cover) {
  return kept !== null && kept.caseId === caseId && kept.hash === hash && kept.cover === cover;
}

// The preview's hash of the case as it stands: the hash and its cover.
export async function previewHash(caseItem, caseRecordList) {
  const cover = reportCover(caseItem, caseRecordList);
  return { hash: await hashCover(cover), cover };
}

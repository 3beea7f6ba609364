// The report hash: SHA-256 of the case, its records (key A de-duplicated) and
// the time of hashing, through the platform's crypto; null when that fails.

import { nowIso } from '../core/util.js';
import { dedupeBySummaryKey } from './dedupe.js';

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

export async function reportHash(caseItem, caseRecordList) {
  try {
    const text = JSON.stringify({
      case: caseItem,
      records: dedupeBySummaryKey(caseRecordList),
      generatedAt: nowIso(),
    });
    const digest = await globalThis.crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
    return hex(new Uint8Array(digest));
  } catch {
    return null;
  }
}

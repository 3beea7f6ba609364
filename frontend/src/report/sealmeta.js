// Seal facts of the report's records. Working them out walks each record's
// chain, and the open preview is drawn again on every render, so the facts
// are kept by the record's JSON text from one drawing to the next; a record
// that changed has another text and is worked out anew.

import { recordSealMeta } from '../core/integrity.js';

let kept = new Map();

// A lookup for one drawing: it keeps what it used for the next one.
export function sealMetaLookup() {
  const previous = kept;
  const used = new Map();
  kept = used;
  return (record) => {
    let key;
    try {
      key = JSON.stringify(record);
    } catch {
      return recordSealMeta(record);
    }
    if (used.has(key)) return used.get(key);
    const meta = previous.has(key) ? previous.get(key) : recordSealMeta(record);
    used.set(key, meta);
    return meta;
  };
}

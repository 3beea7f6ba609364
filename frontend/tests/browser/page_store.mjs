// pageStore (page_store.js) called in a Chromium page.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const PAGE_STORE = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'page_store.js'), 'utf8');
export const STATE_KEY = 'hearthlog_state_v1';

export function pageStore(page, op, key = STATE_KEY, text = null) {
  return page.evaluate(`${PAGE_STORE}\npageStore(${JSON.stringify(op)}, ${JSON.stringify(key)}, ${JSON.stringify(text)})`);
}

export const storedText = (page, key = STATE_KEY) => pageStore(page, 'get', key);
export const putStoredText = (page, text, key = STATE_KEY) => pageStore(page, 'put', key, text);

// The page's stored texts (IndexedDB "hearthlog", object store "texts") as a
// test reads and writes them from inside the page. Plain script: the Chromium
// tests evaluate it in the page, the window's scripts have it put before them.
//   await pageStore('get', key)        the text, or null
//   await pageStore('put', key, text)  once committed
//   await pageStore('delete', key)
//   await pageStore('clear')
//   await pageStore('keys')            every key the store holds
// The state itself (key "hearthlog_state_v1") is kept as one entry per record
// and case and a layout entry: 'get' gives it as one text (what the one-text
// layout of older versions held, which it still gives while that is stored);
// 'put' stores the text in that older layout in place of any entries, which
// the page moves into entries at its next start.
async function pageStore(op, key, text) {
  const db = await new Promise((resolve, reject) => {
    const r = indexedDB.open('hearthlog', 1);
    r.onupgradeneeded = () => r.result.createObjectStore('texts');
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
  const state = key === 'hearthlog_state_v1';
  const entry = (k) => /^hearthlog_(record|case|page)_v1:|^hearthlog_layout_v1(_b)?$|^hearthlog_moved_from_v1$/.test(k);
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction('texts', op === 'get' || op === 'keys' ? 'readonly' : 'readwrite');
      const texts = tx.objectStore('texts');
      let out = null;
      if (op === 'get' && state) {
        const all = {};
        const cursor = texts.openCursor();
        cursor.onsuccess = () => {
          const c = cursor.result;
          if (c) {
            all[c.key] = c.value;
            c.continue();
            return;
          }
          if (typeof all[key] === 'string') out = all[key];
          else {
            // The newest layout whose entries are all there, as the page reads it.
            const page = (k) => (typeof all[`hearthlog_page_v1:${k}`] === 'string' ? JSON.parse(all[`hearthlog_page_v1:${k}`]) : null);
            const layouts = ['hearthlog_layout_v1', 'hearthlog_layout_v1_b']
              .filter((k) => typeof all[k] === 'string').map((k) => JSON.parse(all[k]))
              .map((l) => ({
                ...l,
                caseEntries: l.caseEntries || l.cases,
                whole: !l.pages || l.pages.every((p) => Array.isArray(page(p))),
                records: l.pages ? l.pages.flatMap((p) => page(p) || []) : l.records,
              }))
              .sort((a, b) => (b.save || 0) - (a.save || 0));
            const whole = (l) => l.whole && l.records.every((k) => `hearthlog_record_v1:${k}` in all)
              && l.caseEntries.every((k) => `hearthlog_case_v1:${k}` in all);
            const l = layouts.find(whole) || layouts[0];
            if (l) {
              const records = l.records.map((k) => all[`hearthlog_record_v1:${k}`]).filter((t) => t !== undefined).join(',');
              const cases = l.cases.map((k, i) => `${JSON.stringify(k)}:${all[`hearthlog_case_v1:${l.caseEntries[i]}`]}`).join(',');
              out = `{"v":10,"tab":${JSON.stringify(l.tab)},"selectedCaseId":${JSON.stringify(l.selectedCaseId)},`
                + `"records":[${records}],"cases":{${cases}}}`;
            }
          }
        };
      } else if (op === 'keys') {
        const q = texts.getAllKeys();
        q.onsuccess = () => { out = q.result.map(String); };
      } else if (op === 'get') {
        const q = texts.get(key);
        q.onsuccess = () => { out = typeof q.result === 'string' ? q.result : null; };
      } else if ((op === 'put' || op === 'delete') && state) {
        const keys = texts.getAllKeys();
        keys.onsuccess = () => {
          for (const k of keys.result) if (entry(String(k))) texts.delete(k);
          if (op === 'put') texts.put(text, key);
          else texts.delete(key);
        };
      } else if (op === 'put') texts.put(text, key);
      else if (op === 'delete') texts.delete(key);
      else if (op === 'clear') texts.clear();
      else throw new Error(`pageStore: no operation ${op}`);
      tx.oncomplete = () => resolve(out);
      tx.onerror = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
}

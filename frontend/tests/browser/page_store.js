// The page's stored texts (IndexedDB "hearthlog", object store "texts") as a
// test reads and writes them from inside the page. Plain script: the Chromium
// tests evaluate it in the page, the window's scripts have it put before them.
//   await pageStore('get', key)        the text, or null
//   await pageStore('put', key, text)  once committed
//   await pageStore('delete', key)
//   await pageStore('clear')
async function pageStore(op, key, text) {
  const db = await new Promise((resolve, reject) => {
    const r = indexedDB.open('hearthlog', 1);
    r.onupgradeneeded = () => r.result.createObjectStore('texts');
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction('texts', op === 'get' ? 'readonly' : 'readwrite');
      const texts = tx.objectStore('texts');
      let out = null;
      if (op === 'get') {
        const q = texts.get(key);
        q.onsuccess = () => { out = typeof q.result === 'string' ? q.result : null; };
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

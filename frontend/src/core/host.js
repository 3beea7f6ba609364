// What the page's host gives the core: the window (the desktop bridge and its
// flags), local storage, IndexedDB and its key ranges, the platform's
// cryptography and fetch, and the clock and frames of the page's thread. The
// shell gives it at start; until then the core has no host: no store, no
// bridge, no frames.
//
//   setHost({ window, localStorage, indexedDB, IDBKeyRange, crypto, fetch,
//             performance, scheduler, requestAnimationFrame, MessageChannel })
//
// A member may be missing; the core reads each one when it needs it.

const NONE = Object.freeze({});

let current = NONE;

export function setHost(host) {
  current = host && typeof host === 'object' ? host : NONE;
}

export function host() {
  return current;
}

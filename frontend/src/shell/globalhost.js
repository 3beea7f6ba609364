// The core's host made of the page's globals: each member is read when the
// core asks for it, so a global put in place later (the desktop host's flags,
// a test's store) is the one the core meets.

const global = (name) => {
  try {
    return globalThis[name];
  } catch {
    return undefined;
  }
};

export function globalHost() {
  return {
    get window() { return global('window'); },
    get localStorage() { return globalThis.localStorage; },
    get indexedDB() { return globalThis.indexedDB; },
    get IDBKeyRange() { return global('IDBKeyRange'); },
    get crypto() { return global('crypto'); },
    get fetch() { return global('fetch'); },
    get performance() { return global('performance'); },
    get scheduler() { return global('scheduler'); },
    get requestAnimationFrame() { return global('requestAnimationFrame'); },
    get MessageChannel() { return global('MessageChannel'); },
  };
}

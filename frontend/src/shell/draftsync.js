// The views keep their own drafts; after start-up, a restore or a wipe the
// shell asks each of them to bring its drafts back in line.

const syncs = [];

export function registerDraftSync(fn) {
  if (typeof fn === 'function') syncs.push(fn);
}

export function syncDrafts() {
  for (const fn of syncs) fn();
}

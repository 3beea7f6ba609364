// When each dialog was last opened: of several open modal dialogs, the one
// opened last lies on top.

let openCount = 0;
const openedAt = new WeakMap();

export function markDialogOpened(el) {
  if (el) openedAt.set(el, (openCount += 1));
}

export function dialogOpenedAt(el) {
  return openedAt.get(el) || 0;
}

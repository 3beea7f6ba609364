// Whether the user works with the keyboard or a pointer, as the root's
// data-modality ("keyboard" or "pointer"): the style sheet draws the strong
// focus ring only for the keyboard, also on text fields, which the platform
// counts as focus-visible however they were focused.

const NAVIGATION_KEYS = new Set(['Tab', 'Enter', ' ', 'Escape', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown']);

let watched = false;

export function watchInputModality(doc = globalThis.document) {
  if (watched || !doc?.documentElement) return;
  watched = true;
  const root = doc.documentElement;
  doc.addEventListener('keydown', (ev) => {
    if (NAVIGATION_KEYS.has(ev.key) && !ev.ctrlKey && !ev.metaKey && !ev.altKey) root.dataset.modality = 'keyboard';
  }, true);
  doc.addEventListener('pointerdown', () => { root.dataset.modality = 'pointer'; }, true);
}

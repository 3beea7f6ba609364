// Renders that an input method can live with: while a composition runs (Hangul
// typed through an input method) the rebuild waits for it to end (the render
// itself keeps the focused field's focus and caret).

import { isComposing } from '../records/recordroad.js';

export function makeSoftRender(render, doc = globalThis.document) {
  let waiting = false;
  return function renderSoft() {
    if (!doc) {
      render();
      return;
    }
    if (!isComposing()) {
      render();
      return;
    }
    if (waiting) return;
    waiting = true;
    doc.addEventListener('compositionend', () => {
      // The composition's last input event comes right after this one.
      setTimeout(() => {
        waiting = false;
        renderSoft();
      }, 0);
    }, { once: true, capture: true });
  };
}

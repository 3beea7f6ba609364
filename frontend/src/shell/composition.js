// Hangul and other input methods: a rebuild while a composition is running
// tears the field out from under the input method. Renders asked for by an
// input wait until the composition ends (the render itself keeps the focused
// field's focus and caret).

import { render } from './ui.js';

let composing = false;
let renderAfterComposition = false;

export function isComposing() {
  return composing;
}

export function renderWhenIdle() {
  if (composing) renderAfterComposition = true;
  else render();
}

export function bindComposition(doc) {
  doc.addEventListener('compositionstart', () => { composing = true; }, true);
  doc.addEventListener('compositionend', () => {
    composing = false;
    if (renderAfterComposition) {
      renderAfterComposition = false;
      // The final input event of the composition comes right after this one.
      setTimeout(render, 0);
    }
  }, true);
  // Enter or Escape that only closes a composition must not also apply a
  // filter or submit a form.
  globalThis.window?.addEventListener('keydown', (ev) => {
    if (ev.isComposing || ev.keyCode === 229) ev.stopPropagation();
  }, true);
}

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

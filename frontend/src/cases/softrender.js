// Renders that an input method can live with: while a composition runs (Hangul
// typed through an input method) the rebuild waits for it to end, and the
// focused field gets its focus and caret back in the rebuilt markup.

import { isComposing } from '../records/recordroad.js';

function twinOf(doc, el) {
  if (el.id) return doc.getElementById(el.id);
  const action = el.getAttribute('data-action');
  const field = el.getAttribute('data-field');
  if (!action) return null;
  return Array.from(doc.querySelectorAll('[data-action]'))
    .find((x) => x.getAttribute('data-action') === action && x.getAttribute('data-field') === field) || null;
}

export function renderKeepingFocus(render, doc = globalThis.document) {
  const active = doc?.activeElement;
  const keep = active && active !== doc.body && typeof active.getAttribute === 'function'
    && (active.id || active.getAttribute('data-action')) && /^(INPUT|TEXTAREA|SELECT)$/.test(active.tagName);
  let start = null;
  let end = null;
  if (keep) {
    try {
      start = active.selectionStart;
      end = active.selectionEnd;
    } catch {
      // no caret in this kind of field
    }
  }
  render();
  if (!keep) return;
  const twin = twinOf(doc, active);
  if (!twin || twin === active) return;
  twin.focus({ preventScroll: true });
  if (start !== null && start !== undefined && typeof twin.setSelectionRange === 'function') {
    try {
      twin.setSelectionRange(start, end ?? start);
    } catch {
      // not a text field
    }
  }
}

export function makeSoftRender(render, doc = globalThis.document) {
  let waiting = false;
  return function renderSoft() {
    if (!doc) {
      render();
      return;
    }
    if (!isComposing()) {
      renderKeepingFocus(render, doc);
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

// Hangul and other input methods: a rebuild while a composition is running
// tears the field out from under the input method. Renders asked for by an
// input wait until the composition ends (the render itself keeps the focused
// field's focus and caret).

let composing = false;
// Renders asked for during the composition; each runs once after it ends.
const waiting = new Set();

function isComposing() {
  return composing;
}

// Runs `render` now, or once the running composition has ended.
export function renderWhenIdle(render) {
  if (composing) waiting.add(render);
  else render();
}

export function bindComposition(doc) {
  doc.addEventListener('compositionstart', () => { composing = true; }, true);
  doc.addEventListener('compositionend', () => {
    composing = false;
    if (!waiting.size) return;
    const runs = [...waiting];
    waiting.clear();
    // The final input event of the composition comes right after this one.
    setTimeout(() => { for (const run of runs) renderWhenIdle(run); }, 0);
  }, true);
  // Enter or Escape that only closes a composition must not also apply a
  // filter or submit a form.
  globalThis.window?.addEventListener('keydown', (ev) => {
    if (ev.isComposing || ev.keyCode === 229) ev.stopPropagation();
  }, true);
}

// A control that takes the focus inside a dialog ends up wholly in view,
// clear of the dialog's sticky head and foot: once the engine has scrolled it
// into view, each scroll area between it and the dialog is scrolled further
// when the control still lies under one of that area's sticky parts.

const STICKY_PARTS = '.modalHead, .signatureActions';
// Room kept between the control and a sticky part.
const GAP = 8;

function clearOfSticky(el, doc) {
  const view = doc?.defaultView;
  const dialog = el?.isConnected && doc.activeElement === el && el.closest('dialog[open]');
  if (!dialog) return;
  const scrolls = (a) => /auto|scroll/.test(view.getComputedStyle(a).overflowY) && a.scrollHeight > a.clientHeight + 1;
  for (let area = el.parentElement; area && dialog.contains(area); area = area.parentElement) {
    if (!scrolls(area)) continue;
    const top = area.getBoundingClientRect().top + area.clientTop;
    const bottom = top + area.clientHeight;
    // The band of the area that its stuck parts leave free (the dialogs'
    // sticky parts stick in the dialog, no scroll area lies between).
    let free = [top, bottom];
    for (const part of area.querySelectorAll(STICKY_PARTS)) {
      if (part.contains(el) || view.getComputedStyle(part).position !== 'sticky') continue;
      const r = part.getBoundingClientRect();
      if (r.top <= top + 1 && r.bottom > top) free = [Math.max(free[0], r.bottom), free[1]];
      else if (r.bottom >= bottom - 1 && r.top < bottom) free = [free[0], Math.min(free[1], r.top)];
    }
    const r = el.getBoundingClientRect();
    // A control taller than the band shows its top.
    if (r.top < free[0] || r.height > free[1] - free[0]) area.scrollTop -= free[0] - r.top + GAP;
    else if (r.bottom > free[1]) area.scrollTop += r.bottom - free[1] + GAP;
  }
}

// Installed once, by the shell's event binding.
export function keepFocusClearOfSticky(doc) {
  // The engine scrolls the focused control into view after the focus event.
  doc.addEventListener('focusin', (ev) => {
    if (ev.target.closest?.('dialog[open]')) requestAnimationFrame(() => clearOfSticky(ev.target, doc));
  }, true);
}

// A control that takes the focus inside a dialog ends up wholly in view,
// clear of the dialog's sticky head and foot: the scroll areas between it and
// the dialog get those parts' heights as scroll padding (so the engine's own
// scrolling keeps clear of them), and once the engine has scrolled, a control
// still under a sticky part is scrolled out from under it.

// The parts of a dialog that stay put while its body scrolls.
const STICKY_PARTS = '.modalHead, .signatureActions';
// Room kept between the control and the sticky part.
const GAP = 8;

const scrolls = (el, view) => /(auto|scroll)/.test(view.getComputedStyle(el).overflowY) && el.scrollHeight > el.clientHeight + 1;

// The scroll areas from the control up to its dialog, innermost first.
function scrollAreas(el, dialog, view) {
  const out = [];
  for (let a = el.parentElement; a; a = a.parentElement) {
    if (scrolls(a, view)) out.push(a);
    if (a === dialog) break;
  }
  return out;
}

// The part of `area` that its sticky parts leave free, in window coordinates;
// sets the area's scroll padding to what they cover.
function freeBand(area, exclude, view) {
  const box = area.getBoundingClientRect();
  const top = box.top + area.clientTop;
  const bottom = top + area.clientHeight;
  let coverTop = 0;
  let coverBottom = 0;
  for (const part of area.querySelectorAll(STICKY_PARTS)) {
    if (part.contains(exclude) || view.getComputedStyle(part).position !== 'sticky') continue;
    // Only the parts that stick within this area.
    let owner = part.parentElement;
    while (owner && owner !== area && !scrolls(owner, view)) owner = owner.parentElement;
    if (owner !== area) continue;
    const r = part.getBoundingClientRect();
    if (r.height <= 0) continue;
    if (r.top <= top + 1 && r.bottom > top) coverTop = Math.max(coverTop, r.bottom - top);
    else if (r.bottom >= bottom - 1 && r.top < bottom) coverBottom = Math.max(coverBottom, bottom - r.top);
  }
  area.style.scrollPaddingTop = coverTop ? `${Math.ceil(coverTop + GAP)}px` : '';
  area.style.scrollPaddingBottom = coverBottom ? `${Math.ceil(coverBottom + GAP)}px` : '';
  return { top: top + coverTop, bottom: bottom - coverBottom };
}

export function clearOfSticky(el, doc = globalThis.document) {
  const view = doc?.defaultView;
  if (!el || !el.isConnected || !view || doc.activeElement !== el) return;
  const dialog = el.closest('dialog[open]');
  if (!dialog) return;
  for (const area of scrollAreas(el, dialog, view)) {
    const band = freeBand(area, el, view);
    const r = el.getBoundingClientRect();
    const room = band.bottom - band.top;
    if (r.top < band.top || r.height > room) area.scrollTop -= band.top - r.top + GAP;
    else if (r.bottom > band.bottom) area.scrollTop += r.bottom - band.bottom + GAP;
  }
}

let watched = false;

export function keepFocusClearOfSticky(doc = globalThis.document) {
  if (watched || !doc?.addEventListener) return;
  watched = true;
  const later = doc.defaultView?.requestAnimationFrame?.bind(doc.defaultView) || ((fn) => setTimeout(fn, 0));
  // The engine scrolls the focused control into view after the focus event:
  // look once that has happened.
  doc.addEventListener('focusin', (ev) => {
    const el = ev.target;
    if (!(el instanceof doc.defaultView.Element) || !el.closest('dialog[open]')) return;
    later(() => clearOfSticky(el, doc));
  }, true);
}

// The user's place across a rebuild of the shell: the focused control with its
// caret and selection, the position of every scrolled area, and the control
// that opened each dialog, which gets the focus back when the dialog closes.
//
// Elements are found again by a key: their id, else their data attributes
// (data-action, data-id, ...), else their tag and classes, counted within the
// dialog that holds them (or the page), with the position among equal keys.
//
//   const place = capturePlace(root);      before the markup is replaced
//   restorePlace(place, root, views);       after the dialogs are open again
//
// `views` names what each area shows ({ page: 'cases|list|CASE_1', recordModal:
// 'REC_1|history' }); an area whose view changed starts at the top.

import { dialogOpenedAt } from './opened.js';
import { renderPhase } from './rendering.js';
import { scrollAreas } from './registries.js';

const PAGE = 'page';
const FOCUSABLE = 'button:not([disabled]), [href], input:not([disabled]):not([type="hidden"]), select:not([disabled]), '
  + 'textarea:not([disabled]), summary, [tabindex]:not([tabindex="-1"])';

const doc = () => (typeof document !== 'undefined' ? document : null);

function areaOf(el) {
  const dialog = el.closest?.('dialog');
  return dialog?.id || PAGE;
}

function cssEscape(text) {
  if (typeof CSS !== 'undefined' && typeof CSS.escape === 'function') return CSS.escape(text);
  return String(text).replace(/["\\]/g, '\\$&');
}

function selectorOf(el) {
  if (el.id) return `#${cssEscape(el.id)}`;
  const data = Array.from(el.attributes || [])
    .filter((a) => a.name.startsWith('data-'))
    .map((a) => `[${a.name}="${cssEscape(a.value)}"]`);
  if (data.length) return el.tagName.toLowerCase() + data.join('');
  const classes = Array.from(el.classList || []).map((c) => `.${cssEscape(c)}`).join('');
  return el.tagName.toLowerCase() + classes;
}

function candidates(root, area, selector) {
  const scope = area === PAGE ? root : doc()?.getElementById(area);
  if (!scope) return [];
  let found;
  try {
    found = Array.from(scope.querySelectorAll(selector));
    if (scope.matches?.(selector)) found.unshift(scope);
  } catch {
    return [];
  }
  return found.filter((el) => areaOf(el) === area || el === scope);
}

export function keyOf(el, root) {
  if (!el || !root?.contains?.(el)) return null;
  const area = areaOf(el);
  const selector = selectorOf(el);
  const index = Math.max(0, candidates(root, area, selector).indexOf(el));
  return { area, selector, index };
}

function findByKey(key, root) {
  if (!key || !root) return null;
  const list = candidates(root, key.area, key.selector);
  return list[key.index] || list[0] || null;
}

// --- scrolled areas ---------------------------------------------------------------

// Elements the user (or a restore) scrolled, and the scroll areas of the shell
// and the views (a scroll made in this frame has sent no event yet); only
// those are looked at.
const scrolled = new Set();
const SCROLL_AREAS = ['dialog[open]', '.serviceContent', '[class*="Scroll"]', '.logBox'];
let scrollWatched = false;

function watchScrolls() {
  const d = doc();
  if (scrollWatched || !d) return;
  scrollWatched = true;
  d.addEventListener('scroll', (ev) => {
    if (ev.target && ev.target.nodeType === 1) scrolled.add(ev.target);
  }, true);
}

// The control that had the focus last: one that lost it by turning busy or
// hidden (a disabled start button) still counts as the focused one.
let lastFocused = null;
let focusWatched = false;

function watchFocus() {
  const d = doc();
  if (focusWatched || !d) return;
  focusWatched = true;
  d.addEventListener('focusin', (ev) => { lastFocused = ev.target; }, true);
}

function focusedControl(root) {
  const d = doc();
  const active = d.activeElement;
  if (!isBlank(active)) return root.contains(active) ? active : null;
  const last = lastFocused;
  if (!last || !last.isConnected || !root.contains(last)) return null;
  const unusable = last.disabled || last.getClientRects().length === 0;
  return unusable ? last : null;
}

// --- dialogs and their openers -----------------------------------------------------------

const openers = new Map();
// Dialogs whose opener another dialog took over as they closed: their close
// gives the focus to no one.
const handedOver = new Set();
let lastOpen = [];

function openDialogIds(root) {
  return Array.from(root?.querySelectorAll?.('dialog[open]') || []).map((d) => d.id).filter(Boolean);
}

function isBlank(el) {
  const d = doc();
  return !el || el === d?.body || el === d?.documentElement;
}

// Remembers what had the focus when a dialog opened outside a render. A dialog
// opened as another one closed (the restore dialog from the settings) takes
// over the closed one's opener.
export function noteOpener(dialogId, root) {
  handedOver.delete(dialogId);
  if (renderPhase() === 'building') return;
  const d = doc();
  const scope = root || d?.body;
  const active = d?.activeElement;
  if (isBlank(active) || active.closest?.('dialog:not([open])')) {
    // The closed dialog that held the focus, else the one closed last.
    const closedIds = [...openers.keys()].filter((id) => id !== dialogId && !d.getElementById(id)?.open);
    const from = active?.closest?.('dialog')?.id;
    const id = closedIds.includes(from) ? from : closedIds[closedIds.length - 1];
    if (id) {
      openers.set(dialogId, openers.get(id));
      openers.delete(id);
      handedOver.add(id);
    }
    return;
  }
  if (active.closest?.('dialog')?.id === dialogId) return;
  const key = keyOf(active, scope);
  if (key) openers.set(dialogId, key);
}

function firstFocusable(scope) {
  if (!scope) return null;
  return Array.from(scope.querySelectorAll(FOCUSABLE)).find((el) => !el.closest('dialog:not([open])')
    && !el.closest('[hidden], [inert]') && el.getClientRects().length > 0) || null;
}

function topDialog(root) {
  const open = Array.from(root?.querySelectorAll?.('dialog[open]') || []);
  return open.reduce((top, el) => (!top || dialogOpenedAt(el) >= dialogOpenedAt(top) ? el : top), null);
}

function tryFocus(el) {
  if (!el || typeof el.focus !== 'function') return false;
  el.focus({ preventScroll: true });
  return doc()?.activeElement === el;
}

// The nearest sensible place when the focused control is gone: the open
// dialog, else the first control of the content column.
function focusFallback(root) {
  const dialog = topDialog(root);
  if (dialog) {
    if (tryFocus(firstFocusable(dialog))) return;
    if (!dialog.hasAttribute('tabindex')) dialog.setAttribute('tabindex', '-1');
    tryFocus(dialog);
    return;
  }
  const content = root.querySelector('.serviceContent') || root;
  tryFocus(firstFocusable(content)) || tryFocus(firstFocusable(root));
}

function giveBackFocus(key, root) {
  if (key && tryFocus(findByKey(key, root))) return;
  focusFallback(root);
}

// --- capture and restore -------------------------------------------------------------

let lastViews = {};

export function capturePlace(root) {
  watchScrolls();
  watchFocus();
  const d = doc();
  const place = { focus: null, caret: null, scroll: [], closed: [], wasOpen: [], details: [] };
  if (!root || !d) return place;
  const active = focusedControl(root);
  if (active) {
    place.focus = keyOf(active, root);
    try {
      if (typeof active.selectionStart === 'number') {
        place.caret = [active.selectionStart, active.selectionEnd, active.selectionDirection || 'none'];
      }
    } catch {
      // a field without a caret
    }
  }
  const nowOpen = openDialogIds(root);
  place.closed = lastOpen.filter((id) => !nowOpen.includes(id));
  place.wasOpen = nowOpen;
  for (const el of root.querySelectorAll('details[open]')) place.details.push(keyOf(el, root));
  for (const el of scrolled) if (!el.isConnected || !root.contains(el)) scrolled.delete(el);
  const areas = new Set([...scrolled, ...root.querySelectorAll([...SCROLL_AREAS, ...scrollAreas].join(', '))]);
  for (const el of areas) {
    if (el.scrollTop || el.scrollLeft) place.scroll.push({ key: keyOf(el, root), top: el.scrollTop, left: el.scrollLeft });
  }
  return place;
}

export function restorePlace(place, root, views = {}) {
  const d = doc();
  if (!place || !root || !d) return;
  const before = lastViews;
  lastViews = { ...views };
  const nowOpen = openDialogIds(root);
  lastOpen = nowOpen;
  const sameView = (area) => (before[area] ?? '') === (views[area] ?? '');
  for (const key of place.details) {
    const el = sameView(key.area) ? findByKey(key, root) : null;
    if (el && el.tagName === 'DETAILS') el.open = true;
  }
  for (const { key, top, left } of place.scroll) {
    if (!key || !sameView(key.area) || (key.area !== PAGE && !nowOpen.includes(key.area))) continue;
    const el = findByKey(key, root);
    if (!el) continue;
    el.scrollTop = top;
    el.scrollLeft = left;
    scrolled.add(el);
  }
  // A dialog this render opened keeps the focus it took; its opener is what
  // had the focus before.
  const opened = nowOpen.filter((id) => !place.wasOpen.includes(id));
  for (const id of opened) {
    if (place.focus && place.focus.area !== id) openers.set(id, place.focus);
  }
  const closed = [...place.closed, ...place.wasOpen.filter((id) => !nowOpen.includes(id))];
  const giveBackTo = closed[closed.length - 1];
  const backKey = giveBackTo ? openers.get(giveBackTo) : null;
  // Closed dialogs are done with their openers, whether the focus goes back
  // to one (below) or is back where it was (the platform may have put it
  // there as the dialog closed).
  for (const id of closed) openers.delete(id);
  if (opened.length && !(place.focus && opened.includes(place.focus.area))) return;
  const target = place.focus && (place.focus.area === PAGE || nowOpen.includes(place.focus.area))
    ? findByKey(place.focus, root) : null;
  if (target && tryFocus(target)) {
    if (place.caret && typeof target.setSelectionRange === 'function') {
      try {
        target.setSelectionRange(place.caret[0], place.caret[1], place.caret[2]);
      } catch {
        // not a text field
      }
    }
    return;
  }
  if (giveBackTo) {
    giveBackFocus(backKey, root);
    return;
  }
  if (place.focus) focusFallback(root);
}

// A dialog closed without a render (Escape on the preview, "확인" of a
// notice dialog): the focus goes back to its opener once it has left.
let closeWatched = false;

export function watchDialogCloses(rootOf) {
  const d = doc();
  if (closeWatched || !d) return;
  closeWatched = true;
  d.addEventListener('close', (ev) => {
    const dialog = ev.target;
    if (!dialog || dialog.tagName !== 'DIALOG' || !dialog.id) return;
    setTimeout(() => {
      const root = rootOf();
      // Its close event may come after the dialog that took its opener has
      // closed too: that one gives the focus back.
      if (handedOver.delete(dialog.id)) return;
      if (!root || !dialog.isConnected || dialog.open) return;
      lastOpen = openDialogIds(root);
      const key = openers.get(dialog.id);
      openers.delete(dialog.id);
      const active = d.activeElement;
      if (isBlank(active) || active.closest?.('dialog:not([open])')) giveBackFocus(key, root);
    }, 0);
  }, true);
}

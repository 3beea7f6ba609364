// Long lists drawn in chunks. A list's items are cut into chunks of `size`;
// the markup holds the first chunks drawn and the rest as empty boxes of the
// height their items are expected to take. While the list scrolls, the
// chunks in view and a margin around it are drawn, and chunks far out of view
// are emptied again (keeping their height), so the page holds a few screens
// of items whatever the list's length.
//
//   windowedItems(key, { count, size, starts, version, itemsHtml(from, to), estimate, chunkClass })
//     the chunks' markup, to be put inside the element that scrolls; that
//     element carries `windowBoxAttr(key)`. `starts` (ascending item
//     indexes, the first 0) cuts chunks where the caller wants them instead
//     of every `size` items.
//   listVersion(key, items, salt)   a number that changes when the items do
//   drawInView(doc)                 draws what is in view in every list

import { sizeBoxes } from './boxsizes.js';
import { textOr } from '../core/util.js';

const escapeAttr = (v) => textOr(v).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

// The chunks drawn up front: one holds the first screen and a margin (a
// chunk is 20 items or more); the rest is drawn once in view, so a long list
// adds little to what a render, a dialog opening or a tab switch lays out.
const FIRST_CHUNKS = 1;
// Undrawn chunks after the first ones stand in the markup as groups of this
// many, one empty box each, so a list of 20,000 items holds some fifty boxes
// rather than a thousand (an engine restyles every element when a modal
// dialog opens); a group that comes near the view is split into its chunks.
const GROUP_CHUNKS = 20;
// Beyond this many margins from the view a drawn chunk is emptied again.
const RELEASE_MARGINS = 4;
// While the page is idle, chunks up to this many margins below the view are
// drawn ahead, so that a scroll at a normal speed meets no empty box. (Below
// only: a chunk drawn above the view could move what is in view where the
// engine keeps no scroll anchor.)
const AHEAD_MARGINS = 3;

// Keys are plain names (letters, digits, dashes); they go into selectors as
// they are.
const lists = new Map();

function entryOf(key) {
  let entry = lists.get(key);
  if (!entry) {
    entry = { version: null, items: null, salt: null, counter: 0, measured: 0, frozen: 0, spec: null };
    lists.set(key, entry);
  }
  return entry;
}

// Same items (by identity) and salt as last time give the same number.
export function listVersion(key, items, salt = '', same = (a, b) => a === b) {
  const entry = entryOf(key);
  const list = Array.isArray(items) ? items : [];
  const prev = entry.items;
  let unchanged = prev !== null && prev.length === list.length && entry.salt === salt;
  for (let i = 0; unchanged && i < list.length; i += 1) unchanged = same(prev[i], list[i]);
  if (!unchanged) {
    entry.counter += 1;
    entry.items = list.slice();
    entry.salt = salt;
  }
  return entry.counter;
}

export function windowBoxAttr(key) {
  return `data-win-box="${escapeAttr(key)}"`;
}

// The item range [from, to) of chunk `c`.
function chunkRange(spec, c) {
  if (spec.starts) return [spec.starts[c], c + 1 < spec.starts.length ? spec.starts[c + 1] : spec.count];
  const from = c * spec.size;
  return [from, Math.min(spec.count, from + spec.size)];
}

function chunkCount(spec) {
  return spec.starts ? spec.starts.length : Math.ceil(spec.count / spec.size);
}

export function windowedItems(key, spec) {
  const entry = entryOf(key);
  const size = Math.max(1, Number(spec.size) || 20);
  const count = Math.max(0, Number(spec.count) || 0);
  const starts = Array.isArray(spec.starts) && spec.starts.length && count ? spec.starts : null;
  entry.spec = { ...spec, size, count, starts };
  // The expected item height is fixed for one version of the list, so the
  // markup of an unchanged list stays the same from render to render.
  if (entry.version !== spec.version) {
    entry.version = spec.version;
    entry.frozen = entry.measured || Number(spec.estimate) || 120;
  }
  const chunks = chunkCount(entry.spec);
  let html = '';
  for (let c = 0; c < chunks;) {
    if (c < FIRST_CHUNKS) {
      const [from, to] = chunkRange(entry.spec, c);
      const version = c === 0 ? ` data-win-version="${escapeAttr(spec.version)}"` : '';
      html += `<div class="${chunkClassOf(entry)}" data-win="${escapeAttr(key)}" data-chunk="${c}"${version} data-drawn="1">${spec.itemsHtml(from, to)}</div>`;
      c += 1;
      continue;
    }
    const end = Math.min(chunks, c + GROUP_CHUNKS);
    html += end - c > 1 ? groupBox(entry, key, c, end) : chunkBox(entry, key, c);
    c = end;
  }
  return html;
}

function chunkClassOf(entry) {
  return `winChunk${entry.spec.chunkClass ? ` ${entry.spec.chunkClass}` : ''}`;
}

const chunkHeight = (entry, c) => {
  const [from, to] = chunkRange(entry.spec, c);
  return Math.round((to - from) * entry.frozen);
};

// An undrawn chunk, of its expected height.
function chunkBox(entry, key, c) {
  return `<div class="${chunkClassOf(entry)}" data-win="${escapeAttr(key)}" data-chunk="${c}" data-box-h="${chunkHeight(entry, c)}"></div>`;
}

// Undrawn chunks [from, to) as one box as high as they would be.
function groupBox(entry, key, from, to) {
  let h = 0;
  for (let c = from; c < to; c += 1) h += chunkHeight(entry, c);
  return `<div class="winGroup" data-win="${escapeAttr(key)}" data-group="${from}-${to}" data-box-h="${h}"></div>`;
}

// Puts a group's chunks in its place; the list keeps its height.
function splitGroup(entry, key, el) {
  const [from, to] = el.getAttribute('data-group').split('-').map(Number);
  let html = '';
  for (let c = from; c < to; c += 1) html += chunkBox(entry, key, c);
  const t = el.ownerDocument.createElement('template');
  t.innerHTML = html;
  sizeBoxes(t.content);
  el.replaceWith(t.content);
}

function fill(entry, el) {
  const [from, to] = chunkRange(entry.spec, Number(el.getAttribute('data-chunk')));
  if (!(from < to)) return;
  el.innerHTML = entry.spec.itemsHtml(from, to);
  sizeBoxes(el);
  el.removeAttribute('data-box-h');
  el.style.removeProperty('height');
  if (!el.getAttribute('style')) el.removeAttribute('style');
  el.setAttribute('data-drawn', '1');
  if (!entry.measured) {
    const h = el.offsetHeight;
    if (h > 0) entry.measured = h / (to - from);
  }
}

function release(el) {
  const h = el.offsetHeight;
  if (!h) return;
  el.style.height = `${h}px`;
  el.textContent = '';
  el.removeAttribute('data-drawn');
}

// The part of the box that shows on screen (a box taller than the window
// shows only where the window is).
function visibleSpan(box, win) {
  const r = box.getBoundingClientRect();
  const top = Math.max(r.top, 0);
  const bottom = Math.min(r.bottom, win.innerHeight || r.bottom);
  return { top, bottom: Math.max(top, bottom) };
}

function drawList(doc, box, key) {
  const entry = lists.get(key);
  if (!entry?.spec) return;
  let chunks = box.querySelectorAll(`[data-win="${key}"]`);
  // A list that is not laid out (hidden behind a dialog on a small window)
  // has no view to draw; its chunks keep their heights.
  if (!chunks.length || box.getClientRects().length === 0 || box.clientHeight === 0) return;
  const win = doc.defaultView || globalThis;
  const view = visibleSpan(box, win);
  const margin = Math.max(400, view.bottom - view.top);
  const lo = view.top - margin;
  const hi = view.bottom + margin;
  // First chunk that ends below the margin's top (chunks lie in order).
  let a = 0;
  let b = chunks.length - 1;
  while (a < b) {
    const mid = (a + b) >> 1;
    if (chunks[mid].getBoundingClientRect().bottom < lo) a = mid + 1;
    else b = mid;
  }
  for (let i = a; i < chunks.length; i += 1) {
    const el = chunks[i];
    const r = el.getBoundingClientRect();
    if (r.top > hi) break;
    if (el.hasAttribute('data-group')) {
      // Its first chunk takes its place in the list: look again there.
      splitGroup(entry, key, el);
      chunks = box.querySelectorAll(`[data-win="${key}"]`);
      i -= 1;
      continue;
    }
    if (!el.hasAttribute('data-drawn')) fill(entry, el);
  }
  const far = RELEASE_MARGINS * margin;
  const focused = doc.activeElement;
  for (const el of box.querySelectorAll(`[data-win="${key}"][data-drawn]`)) {
    const r = el.getBoundingClientRect();
    if (r.bottom >= view.top - far && r.top <= view.bottom + far) continue;
    if (focused && el.contains(focused)) continue;
    release(el);
  }
}

export function drawInView(doc = globalThis.document) {
  if (!doc?.querySelectorAll) return;
  for (const box of doc.querySelectorAll('[data-win-box]')) drawList(doc, box, box.getAttribute('data-win-box'));
  queueAhead(doc);
}

// The first chunk not drawn yet within AHEAD_MARGINS below the view of a
// list, or null.
function nextAhead(doc, box, key) {
  if (box.getClientRects().length === 0 || box.clientHeight === 0) return null;
  const view = visibleSpan(box, doc.defaultView || globalThis);
  const margin = Math.max(400, view.bottom - view.top);
  const hi = view.bottom + AHEAD_MARGINS * margin;
  // A group met on the way is split, and the walk starts again.
  for (let split = true; split;) {
    split = false;
    for (const el of box.querySelectorAll(`[data-win="${key}"]:not([data-drawn])`)) {
      const r = el.getBoundingClientRect();
      if (r.top > hi) return null;
      if (r.bottom < view.top) continue;
      if (!el.hasAttribute('data-group')) return el;
      splitGroup(lists.get(key), key, el);
      split = true;
      break;
    }
  }
  return null;
}

// Runs `fn(timeLeft)` when the page is idle; `timeLeft()` is what is left of
// that idle time in ms.
export function whenIdle(win, fn) {
  if (typeof win.requestIdleCallback === 'function') {
    win.requestIdleCallback((deadline) => fn(() => deadline.timeRemaining()), { timeout: 1000 });
    return;
  }
  setTimeout(() => {
    const until = performance.now() + 8;
    fn(() => until - performance.now());
  }, 50);
}

let aheadQueued = false;

function queueAhead(doc) {
  const win = doc.defaultView || globalThis;
  if (aheadQueued || typeof win.setTimeout !== 'function') return;
  aheadQueued = true;
  whenIdle(win, (timeLeft) => {
    aheadQueued = false;
    let more = false;
    for (const box of doc.querySelectorAll('[data-win-box]')) {
      const key = box.getAttribute('data-win-box');
      const entry = lists.get(key);
      if (!entry?.spec) continue;
      for (let el = nextAhead(doc, box, key); el; el = nextAhead(doc, box, key)) {
        if (timeLeft() <= 2) {
          more = true;
          break;
        }
        fill(entry, el);
      }
    }
    // The idle time ran out with chunks still due: the next idle time goes on.
    if (more) queueAhead(doc);
  });
}

let listening = false;

// Scrolling and resizing draw what comes into view, once per frame.
export function watchWindowedLists(doc = globalThis.document) {
  if (listening || !doc?.addEventListener) return;
  listening = true;
  const win = doc.defaultView || globalThis;
  let queued = false;
  const queue = () => {
    if (queued) return;
    queued = true;
    win.requestAnimationFrame(() => {
      queued = false;
      drawInView(doc);
    });
  };
  doc.addEventListener('scroll', queue, { capture: true, passive: true });
  win.addEventListener?.('resize', queue, { passive: true });
}

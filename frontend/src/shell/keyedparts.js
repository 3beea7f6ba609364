// Keyed parts of the shell's markup. A view wraps a piece of its markup in
// `part(key, html)` (html is one element); while a render builds the shell,
// that piece is kept aside and a token stands in its place. The render then
// compares each part's own markup (its children as tokens) with the previous
// render's: an unchanged part keeps its nodes, a part whose own markup is
// unchanged has its changed children replaced in place, and only a part whose
// own markup changed is parsed afresh, children included. Outside a render,
// `part` gives the markup as it is, unmarked.

import { sizeBoxes } from './boxsizes.js';
import { textOr } from '../core/util.js';

const OPEN = '\u0001';
const CLOSE = '\u0002';
const TOKEN = /\u0001([^\u0002]*)\u0002/g;

let building = null;
let previous = new Map();

// Marks the first element of `html` as part `key` (a plain name).
function marked(key, html) {
  const h = textOr(html);
  const m = /^(\s*<[A-Za-z][\w-]*)/.exec(h);
  if (!m) return h;
  return `${m[1]} data-part="${key}"${h.slice(m[1].length)}`;
}

export function part(key, html) {
  if (!building) return textOr(html);
  const own = marked(key, html);
  building.set(key, own);
  return `${OPEN}${key}${CLOSE}`;
}

export function beginParts() {
  building = new Map();
}

function expand(parts, html) {
  return html.replace(TOKEN, (_, k) => expand(parts, parts.get(k) ?? ''));
}

function childKeys(html) {
  return Array.from(html.matchAll(TOKEN), (m) => m[1]);
}

function parse(doc, html) {
  const t = doc.createElement('template');
  t.innerHTML = html;
  sizeBoxes(t.content);
  return t.content;
}

// Brings `el` (part `key` as last drawn) up to the new markup; false when it
// could not, and the caller has to draw its own part afresh.
function update(doc, el, key, next) {
  const own = next.get(key);
  if (own === undefined || previous.get(key) !== own) return false;
  for (const child of childKeys(own)) {
    const old = el.querySelector(`[data-part="${child}"]`);
    if (!old) return false;
    if (!update(doc, old, child, next)) old.replaceWith(parse(doc, expand(next, next.get(child) ?? '')));
  }
  return true;
}

// Installs the markup built since `beginParts` into `mount`; `html` is the
// top-level markup (tokens included). Returns true when nodes were kept.
export function installParts(mount, html) {
  const next = building || new Map();
  building = null;
  const doc = mount.ownerDocument;
  const top = childKeys(html);
  const root = top.length === 1 && html === `${OPEN}${top[0]}${CLOSE}` ? top[0] : null;
  const old = root ? mount.querySelector(`:scope > [data-part="${root}"]`) : null;
  let kept = false;
  if (old && mount.children.length === 1 && update(doc, old, root, next)) kept = true;
  else {
    mount.innerHTML = expand(next, html);
    sizeBoxes(mount);
  }
  previous = next;
  return kept;
}

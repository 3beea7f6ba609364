// Markup builders shared by every view, and the small dialog helpers.
// Every text argument is escaped; only arguments named `...Markup` (and the
// extra attribute text of `btn`, which only ever comes from the page's own
// constants) are inserted as they are.

import { escapeHtml, textOr } from '../core/util.js';
import { noteOpener } from './focusscroll.js';
import { markDialogOpened } from './opened.js';
import { boxHeightAttr } from './boxsizes.js';

// Data attribute names from member names: "caseId" -> "data-caseid" would
// lose the dataset spelling, so camel case becomes kebab case ("data-case-id").
function dataAttrName(name) {
  const kebab = textOr(name).replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
  const safe = kebab.replace(/[^a-z0-9_.-]/g, '');
  return safe ? `data-${safe}` : '';
}

// A dialog's title as modalHead writes it.
const TITLE_MARKUP = '<div class="h2" role="heading" aria-level="2">';

export const markup = {
  // Without a height the box takes the style sheet's sizes; a view's own
  // height holds for its box.
  empty(text, height) {
    const h = height === undefined || height === null || height === '' ? NaN : Number(height);
    return `<div class="empty"${boxHeightAttr(h)}>${escapeHtml(text)}</div>`;
  },

  // The box of a list whose stored data is still being loaded: the empty
  // box's look, without its "empty" line.
  loading(text, height) {
    const h = height === undefined || height === null || height === '' ? NaN : Number(height);
    return `<div class="empty loading" role="status"${boxHeightAttr(h)}>${escapeHtml(text)}</div>`;
  },

  btn(labelMarkup, action, extraAttrs = '', cls = 'btn') {
    const extra = extraAttrs ? ` ${extraAttrs}` : '';
    return `<button type="button" class="${escapeHtml(cls)}" data-action="${escapeHtml(action)}"${extra}>${textOr(labelMarkup)}</button>`;
  },

  btnData(labelMarkup, action, data = {}, cls = 'btn') {
    const attrs = Object.keys(data || {})
      .map((k) => {
        const name = dataAttrName(k);
        return name ? ` ${name}="${escapeHtml(data[k])}"` : '';
      })
      .join('');
    return `<button type="button" class="${escapeHtml(cls)}" data-action="${escapeHtml(action)}"${attrs}>${textOr(labelMarkup)}</button>`;
  },

  // The dialog is named by its head's title (the first heading of the head).
  modal(id, headMarkup, bodyMarkup, cls = 'modal') {
    const titleId = `${escapeHtml(id)}Title`;
    const head = textOr(headMarkup);
    const named = head.replace(TITLE_MARKUP, `<div class="h2" id="${titleId}" role="heading" aria-level="2">`);
    const label = named === head ? '' : ` aria-labelledby="${titleId}"`;
    return `<dialog class="${escapeHtml(cls)}" id="${escapeHtml(id)}"${label}>${named}${textOr(bodyMarkup)}</dialog>`;
  },

  modalHead(title, sub, rightMarkup = '') {
    const subMarkup = textOr(sub) !== '' ? `<div class="muted">${escapeHtml(sub)}</div>` : '';
    return `<div class="modalHead"><div>${TITLE_MARKUP}${escapeHtml(title)}</div>${subMarkup}</div>${textOr(rightMarkup)}</div>`;
  },

  dr(key, valueMarkup) {
    return `<div class="detailRow"><div class="k">${escapeHtml(key)}</div><div class="v">${textOr(valueMarkup)}</div></div>`;
  },

  ds(key, bodyMarkup) {
    return `<div class="detailSection"><div class="k">${escapeHtml(key)}</div>${textOr(bodyMarkup)}</div>`;
  },

  tags(itemsMarkup) {
    const items = (Array.isArray(itemsMarkup) ? itemsMarkup : []).filter((m) => textOr(m) !== '');
    return `<div class="tags mini">${items.join('')}</div>`;
  },

  tag(text, cls = 'tag') {
    return `<span class="${escapeHtml(cls)}">${escapeHtml(text)}</span>`;
  },

  chips(texts) {
    const list = Array.isArray(texts) ? texts : [];
    if (!list.length) return '<div class="muted">—</div>';
    return `<div class="chips">${list.map((t) => `<span class="chip">${escapeHtml(t)}</span>`).join('')}</div>`;
  },

  chipsMini(texts) {
    const list = Array.isArray(texts) ? texts : [];
    if (!list.length) return '';
    return `<div class="chips mini">${list.map((t) => `<span class="chip">${escapeHtml(t)}</span>`).join('')}</div>`;
  },
};

export function datalistMarkup(id, values) {
  const list = Array.isArray(values) ? values : [];
  return `<datalist id="${escapeHtml(id)}">${list.map((v) => `<option value="${escapeHtml(v)}"></option>`).join('')}</datalist>`;
}

export function buildSectionTabs(items) {
  const list = Array.isArray(items) ? items : [];
  const buttons = list.map((it) => {
    const active = Boolean(it?.active);
    const name = dataAttrName(it?.dataKey);
    const data = name ? ` ${name}="${escapeHtml(it?.dataValue)}"` : '';
    return `<button type="button" class="sectionTab${active ? ' active' : ''}"${active ? ' aria-current="true"' : ''} data-action="${escapeHtml(it?.action)}"${data}>${escapeHtml(it?.label)}</button>`;
  });
  return `<div class="sectionTabs" role="group">${buttons.join('')}</div>`;
}

// --- dialogs ----------------------------------------------------------------------

function dialogById(id) {
  const el = typeof document !== 'undefined' ? document.getElementById(textOr(id)) : null;
  return el && typeof el.showModal === 'function' ? el : null;
}

export function openDialog(id) {
  const el = dialogById(id);
  if (!el || el.open) return;
  noteOpener(el.id);
  try {
    el.showModal();
    markDialogOpened(el);
    // A dialog that names its first stop gets the focus there, whatever the
    // engine does with the attribute.
    const first = el.querySelector('[autofocus]:not([disabled])');
    if (first && document.activeElement !== first) first.focus();
  } catch {
    // Not connected or blocked by another modal state: leave it closed.
  }
}

export function closeDialog(id) {
  const el = dialogById(id);
  if (el && el.open) el.close();
}

export function setElementText(id, text) {
  const el = typeof document !== 'undefined' ? document.getElementById(textOr(id)) : null;
  if (el) el.textContent = textOr(text);
}

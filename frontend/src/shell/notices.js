// The toast (a notice of one of the kinds below, `notify(text, kind)`), the
// confirm dialog that handlers await, and the in-memory log with its dialog.

import { escapeHtml } from '../core/util.js';
import { markup, openDialog, closeDialog } from './markup.js';
import { markDialogOpened, dialogOpenedAt } from './opened.js';
import { onceDrawn } from './frames.js';

const LOG_LIMIT = 200;
const TOAST_MS = 1200;
const TOAST_ACTION_MS = 6000;
// A notice the user must be able to read, such as where unreadable stored data
// was kept: longer than an undo notice, and shown again by renders meanwhile.
const TOAST_LASTING_MS = 10000;

const doc = () => (typeof document !== 'undefined' ? document : null);

// --- log ----------------------------------------------------------------------------

const logLines = [];

function logValueText(value) {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

export function logLine(message, ...values) {
  let time;
  try {
    time = new Date().toLocaleTimeString();
  } catch {
    time = new Date().toISOString();
  }
  let line = `[${time}] ${logValueText(message)}`;
  if (values.length) line += ' ' + values.map(logValueText).join(' ');
  logLines.push(line);
  while (logLines.length > LOG_LIMIT) logLines.shift();
  try {
    console.log(message, ...values);
  } catch {
    // no console
  }
}

function logText() {
  return logLines.join('\n');
}

export function logEntries() {
  return logLines.slice();
}

export function clearLog() {
  logLines.length = 0;
}

// --- toast ----------------------------------------------------------------------------

let pendingToastAction = null;
let pendingToastTimer = null;
// Counts the notices shown: a timer of one that another replaced is void.
let toastSerial = 0;

function toastElement() {
  return doc()?.getElementById('toast') || null;
}

// The lasting notice still due ({ text, until }), or null.
let lastingToast = null;
// A notice that stays until the user closes it (its text), or null: a later
// notice shows over it, and once that one is gone it shows again.
let stickyToast = null;

function showToastFor(text, action, ms) {
  const el = toastElement();
  if (!el) return;
  const msg = el.querySelector('.toastMsg');
  if (msg) msg.textContent = text === null || text === undefined ? '' : String(text);
  else el.textContent = text === null || text === undefined ? '' : String(text);
  const onClick = action && typeof action.onClick === 'function' ? action.onClick : null;
  pendingToastAction = onClick;
  const btn = el.querySelector('.toastAct');
  if (btn) {
    if (onClick) {
      btn.textContent = action.label === null || action.label === undefined ? '' : String(action.label);
      btn.hidden = false;
    } else {
      btn.textContent = '';
      btn.hidden = true;
    }
  }
  el.classList.add('show');
  // Into the open step's foot at once, before the frame that shows it.
  reparentToast();
  if (pendingToastTimer !== null) clearTimeout(pendingToastTimer);
  pendingToastTimer = null;
  toastSerial += 1;
  if (ms === Infinity) return;
  const serial = toastSerial;
  // Its time counts from the frame that first shows it: a busy page may draw
  // that frame late.
  onceDrawn(() => {
    if (serial !== toastSerial) return;
    pendingToastTimer = setTimeout(() => {
      pendingToastTimer = null;
      el.classList.remove('show');
      pendingToastAction = null;
      lastingToast = null;
      if (stickyToast !== null) showStickyToast(stickyToast);
    }, ms ?? (onClick ? TOAST_ACTION_MS : TOAST_MS));
  });
}

// A notice that stays, across renders and later notices, until its button
// "닫기" is pressed.
function showStickyToast(text) {
  stickyToast = text === null || text === undefined ? '' : String(text);
  lastingToast = null;
  showToastFor(stickyToast, { label: '닫기', onClick: () => { stickyToast = null; } }, Infinity);
}

// Puts away the notice that stays when it reads `text` (one that another
// notice took the place of no longer comes back).
export function closeStickyToast(text) {
  if (stickyToast === null || stickyToast !== String(text)) return;
  stickyToast = null;
  const el = toastElement();
  const msg = el?.querySelector('.toastMsg') || el;
  if (!el?.classList.contains('show') || pendingToastTimer !== null || msg.textContent !== String(text)) return;
  toastSerial += 1;
  pendingToastAction = null;
  el.classList.remove('show');
}

function showToast(text, action) {
  lastingToast = null;
  showToastFor(text, action);
}

// A notice that stays TOAST_LASTING_MS, across renders; a later notice
// replaces it as any other.
function showLastingToast(text) {
  lastingToast = { text, until: Date.now() + TOAST_LASTING_MS };
  showToastFor(text, null, TOAST_LASTING_MS);
}

// For the render loop, after the shell (with a hidden toast) was rebuilt.
export function resumeLastingToast() {
  if (!lastingToast) {
    if (stickyToast !== null && !toastElement()?.classList.contains('show')) showStickyToast(stickyToast);
    return;
  }
  const left = lastingToast.until - Date.now();
  if (left <= 0) {
    lastingToast = null;
    return;
  }
  showToastFor(lastingToast.text, null, left);
}

// A notice of work under way: it stays, across renders, until the next
// notice takes its place.
function showProgressToast(text) {
  lastingToast = { text, until: Infinity };
  showToastFor(text, null, Infinity);
}

// Puts away a notice of work under way (work that ended with nothing to say).
function hideProgressToast() {
  if (!lastingToast || lastingToast.until !== Infinity) return;
  lastingToast = null;
  toastSerial += 1;
  if (pendingToastTimer !== null) clearTimeout(pendingToastTimer);
  pendingToastTimer = null;
  toastElement()?.classList.remove('show');
  if (stickyToast !== null) showStickyToast(stickyToast);
}

// The kinds of notice, as `notify(text, kind, options)` shows them:
//   brief     goes after TOAST_MS
//   undo      with the button "되돌리기", which runs `options.undo`; goes
//             after TOAST_ACTION_MS
//   lasting   stays TOAST_LASTING_MS, across renders
//   sticky    stays until its "닫기" is pressed, across renders and later
//             notices (which show over it)
//   progress  work under way: stays until the next notice; with text null,
//             it is put away (the work ended with nothing to say)
const NOTICE_KINDS = {
  brief: (text) => showToast(text),
  undo: (text, { undo }) => showToast(text, { label: '되돌리기', onClick: undo }),
  lasting: (text) => showLastingToast(text),
  sticky: (text) => showStickyToast(text),
  progress: (text) => (text === null ? hideProgressToast() : showProgressToast(text)),
};

export function notify(text, kind = 'brief', options = {}) {
  if (!Object.hasOwn(NOTICE_KINDS, kind)) throw new TypeError(`unknown notice kind: ${kind}`);
  NOTICE_KINDS[kind](text, options);
}

export async function runToastAction() {
  const action = pendingToastAction;
  pendingToastAction = null;
  lastingToast = null;
  toastSerial += 1;
  toastElement()?.classList.remove('show');
  if (action) await action();
  else if (stickyToast !== null) showStickyToast(stickyToast);
}

// The open dialog that holds the focus, else the one on top (opened last; of
// those never seen opening, the last in document order).
function activeDialog() {
  const d = doc();
  if (!d) return null;
  const open = Array.from(d.querySelectorAll('dialog')).filter((el) => el.open);
  if (!open.length) return null;
  const focused = d.activeElement;
  const holder = focused ? open.find((el) => el.contains(focused)) : null;
  return holder || open.reduce((top, el) => (dialogOpenedAt(el) >= dialogOpenedAt(top) ? el : top));
}

// A dialog's foot that stays at its bottom while the body scrolls; a shown
// notice goes into it, above its buttons, so that it never lies over them
// (hidden, it waits in the dialog itself).
const STICKY_FOOT = '.signatureActions';

function footOf(dialog) {
  const foot = dialog.querySelector(STICKY_FOOT);
  const view = dialog.ownerDocument.defaultView;
  return foot && view?.getComputedStyle(foot).position === 'sticky' ? foot : null;
}

export function reparentToast() {
  const d = doc();
  const el = toastElement();
  if (!d || !el) return;
  const dialog = activeDialog();
  const foot = dialog && el.classList.contains('show') ? footOf(dialog) : null;
  if (foot) {
    if (el.parentElement !== foot) foot.prepend(el);
    return;
  }
  const host = dialog || d.querySelector('.container') || d.body;
  if (host && el.parentElement !== host) host.appendChild(el);
}

let toastObserver = null;

export function watchToastHost() {
  const d = doc();
  if (toastObserver || !d?.body || typeof MutationObserver === 'undefined') return;
  let queued = false;
  const queue = () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => {
      queued = false;
      reparentToast();
    });
  };
  toastObserver = new MutationObserver((changes) => {
    let changed = false;
    for (const c of changes) {
      const t = c.target;
      // Dialogs opened in any way are ordered here, in the order they opened.
      if (c.type === 'attributes' && t?.tagName === 'DIALOG' && c.attributeName === 'open' && t.open) markDialogOpened(t);
      if (c.type === 'childList' || (c.type === 'attributes' && (t?.tagName === 'DIALOG' || t?.id === 'toast'))) changed = true;
    }
    if (changed) queue();
  });
  toastObserver.observe(d.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['open', 'class'] });
}

// --- confirmation -----------------------------------------------------------------

let pendingConfirm = null;

export function confirmDialog(message) {
  const d = doc();
  const modal = d?.getElementById('confirmModal');
  const fallback = () => {
    try {
      return Promise.resolve(window.confirm(String(message))).then(Boolean, () => false);
    } catch {
      return Promise.resolve(false);
    }
  };
  if (!modal || typeof modal.showModal !== 'function') return fallback();
  const msg = d.getElementById('confirmMessage');
  if (msg) msg.textContent = message === null || message === undefined ? '' : String(message);
  try {
    if (!modal.open) {
      modal.showModal();
      markDialogOpened(modal);
    }
  } catch {
    return fallback();
  }
  return new Promise((resolve) => {
    let answered = false;
    const onCancel = (ev) => {
      ev.preventDefault();
      answer(false);
      if (modal.open) modal.close();
    };
    const onClose = () => answer(false);
    const answer = (yes) => {
      if (answered) return;
      answered = true;
      modal.removeEventListener('cancel', onCancel);
      modal.removeEventListener('close', onClose);
      if (pendingConfirm === answer) pendingConfirm = null;
      resolve(Boolean(yes));
    };
    // A question asked while another waits answers the older one "no".
    if (pendingConfirm) pendingConfirm(false);
    pendingConfirm = answer;
    modal.addEventListener('cancel', onCancel);
    modal.addEventListener('close', onClose);
  });
}

export function answerConfirm(yes) {
  const answer = pendingConfirm;
  pendingConfirm = null;
  if (answer) answer(Boolean(yes));
  closeDialog('confirmModal');
}

// --- dialogs ---------------------------------------------------------------------------

export function buildConfirmDialog() {
  const body = '<div class="muted" id="confirmMessage"></div>'
    + `<div class="rowInline confirmActions">${markup.btn('취소', 'confirm-no')}${markup.btn('확인', 'confirm-yes', '', 'btn primary')}</div>`;
  return markup.modal('confirmModal', markup.modalHead('확인', '', ''), body);
}

export function buildLogsDialog() {
  const body = `<pre class="logBox" id="logBox" tabindex="0" aria-label="로그">${escapeHtml(logText())}</pre>`
    + `<div class="rowInline logsActions">${markup.btn('로그 복사', 'copy-logs')}${markup.btn('로그 비우기', 'clear-logs')}</div>`;
  return markup.modal('logsModal', markup.modalHead('로그', '클릭/삭제가 안 먹을 때 여기 먼저 확인', markup.btn('닫기', 'close-logs')), body);
}

export async function writeClipboard(text) {
  const clip = typeof navigator !== 'undefined' ? navigator.clipboard : null;
  if (!clip || typeof clip.writeText !== 'function') throw new Error('clipboard is not available');
  await clip.writeText(String(text));
}

function setLogBoxText() {
  const box = doc()?.getElementById('logBox');
  if (box) box.textContent = logText();
}

export const noticeActions = {
  'toast-action': () => runToastAction(),
  'confirm-yes': () => answerConfirm(true),
  'confirm-no': () => answerConfirm(false),
  'open-logs': () => {
    setLogBoxText();
    openDialog('logsModal');
  },
  'close-logs': () => closeDialog('logsModal'),
  'copy-logs': async () => {
    await writeClipboard(logText());
    notify('로그 복사');
  },
  'clear-logs': () => {
    clearLog();
    setLogBoxText();
    notify('로그 비우기');
  },
};

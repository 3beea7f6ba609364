// The page-wide listeners: clicks by data-action, inputs into drafts, dialog
// closes into their resets, and keys (Enter in forms as their input kinds
// say, Escape down the dialogs' chain).

import { textOr } from '../core/util.js';
import { notify, logLine } from './notices.js';
import { watchDialogCloses } from './focusscroll.js';
import { bindComposition } from './composition.js';
import { watchInputModality } from './modality.js';
import { keepFocusClearOfSticky } from './focusclear.js';
import { enterActionFor, handlerFor, inputKindFor, kindTakes, submitActionFor } from './registries.js';
import { escapeDialogs, resetDialogState } from './dialogs.js';
import { mountOf, setMount } from './render.js';
import { update } from './pageupdate.js';
import { renderPhase } from './rendering.js';
import { closeUpdateNotice, updateNoticeStays } from './updates.js';

const GENERIC_FAILURE_NOTICE = '오류 발생: 로그를 확인하세요';

const doc = () => (typeof document !== 'undefined' ? document : null);

export async function dispatchClick(target) {
  const el = target && typeof target.closest === 'function' ? target.closest('[data-action]') : null;
  if (!el) return;
  const handler = handlerFor(el.getAttribute('data-action'));
  if (!handler) return;
  try {
    await handler(el);
  } catch (err) {
    // A failed save has told the user already.
    if (!err?.shown) notify(GENERIC_FAILURE_NOTICE);
    logLine('ERROR', err);
  }
}

// A field that a render takes away while it has the focus gets a last change
// event (as it loses the focus) with the value it showed: that is no input of
// the user's, and it must not write back what the draft has just dropped.
function fromRender(target) {
  return renderPhase() === 'building' || !target?.isConnected;
}

function inputKindOf(target, type) {
  if (fromRender(target)) return null;
  const el = target && typeof target.closest === 'function' ? target.closest('[data-action]') : null;
  if (!el) return null;
  return kindTakes(el.getAttribute('data-action'), type) ? el : null;
}

export function applyInput(el) {
  const kind = el?.getAttribute?.('data-action');
  const field = el?.getAttribute?.('data-field');
  if (!kind || !field) return;
  const apply = inputKindFor(kind);
  if (!apply) return;
  const value = el.type === 'checkbox' ? (el.checked ? 'true' : 'false') : textOr(el.value);
  // An input kind redraws what it must itself.
  update(() => { apply(field, value, el); }, { render: 'none' });
}

function safeApplyInput(el) {
  try {
    applyInput(el);
  } catch (err) {
    notify(GENERIC_FAILURE_NOTICE);
    logLine('ERROR', err);
  }
}

// A close that a render caused (or queued) resets nothing.
function onDialogClose(ev) {
  if (renderPhase() !== 'idle') return;
  const el = ev.target;
  if (!el || el.tagName !== 'DIALOG' || !el.id) return;
  update(() => resetDialogState(el.id), { render: 'none' });
}

function firstAction(name) {
  return Array.from(doc()?.querySelectorAll('[data-action]') || [])
    .find((x) => x.getAttribute('data-action') === name) || null;
}

function fieldKind(target) {
  const el = target && typeof target.closest === 'function' ? target.closest('[data-action]') : null;
  return el ? { kind: el.getAttribute('data-action'), field: el.getAttribute('data-field') } : { kind: '', field: '' };
}

function onKeyDown(ev) {
  const d = doc();
  if (!d) return;
  const target = ev.target;
  const key = ev.key;
  const mods = ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.altKey;

  if (key === 'Enter' && !mods) {
    const { kind } = fieldKind(target);
    const apply = enterActionFor(kind);
    if (apply) {
      ev.preventDefault();
      firstAction(apply)?.click();
      return;
    }
  }
  if (key === 'Enter' && (ev.ctrlKey || ev.metaKey)) {
    const { kind, field } = fieldKind(target);
    const submit = submitActionFor(kind, field);
    if (submit) {
      ev.preventDefault();
      firstAction(submit)?.click();
      return;
    }
  }
  if (key !== 'Escape') return;
  // With no dialog open, Escape puts the update notice away.
  if (!d.querySelector('dialog[open]') && updateNoticeStays()) {
    ev.preventDefault();
    closeUpdateNotice();
    return;
  }
  escapeDialogs(ev, update);
}

let eventsBound = false;

// Installs the listeners once; `mount` is the element the shell is drawn into.
export function bindEvents(mount) {
  if (eventsBound) return;
  if (mount) setMount(mount);
  const d = doc();
  if (!d) return;
  eventsBound = true;
  bindComposition(d);
  d.addEventListener('click', (ev) => { dispatchClick(ev.target); });
  d.addEventListener('input', (ev) => {
    const el = inputKindOf(ev.target, 'input');
    if (el) safeApplyInput(el);
  });
  d.addEventListener('change', (ev) => {
    const el = inputKindOf(ev.target, 'change');
    if (el) safeApplyInput(el);
  });
  d.addEventListener('close', onDialogClose, true);
  watchDialogCloses(mountOf);
  watchInputModality(d);
  keepFocusClearOfSticky(d);
  window.addEventListener('keydown', (ev) => {
    try {
      onKeyDown(ev);
    } catch (err) {
      logLine('ERROR', err);
    }
  });
}

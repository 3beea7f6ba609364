// The page's dialogs, one entry each, registered by the module that draws
// the dialog: registerDialog(id, entry). The shell's markup, the re-opening
// after a render, the resets and the Escape key all read this table, in the
// orders of dialogorder.js, where every dialog must have its place.
//   build()   its markup
//   flag()    true while it is to be open: a render re-opens it
//   early     it opens as soon as the frame is in place, before the toast
//             finds its host and before the others
//   reset()   runs when it closes in any other way than by a render
//   answer()  what Escape does while it is open, where the Escape chain
//             says 'answer'
//   place()   what it shows: where that changes, its scrolled areas start at
//             the top
//   details   { id: member }: the <details> elements it holds whose open state
//             a render keeps, each in its UiState member
//   marks     the data-action of the frame's button shown active while the
//             dialog is flagged
// Escape is taken (its default prevented) where the chain stops.

import { textOr } from '../core/util.js';
import { openDialog, closeDialog } from './markup.js';
import { answerConfirm, buildConfirmDialog, buildLogsDialog } from './notices.js';
import { dialogOpenedAt } from './opened.js';
import { part } from './keyedparts.js';
import { ESCAPE, LAYOUT, REOPEN } from './dialogorder.js';

const doc = () => (typeof document !== 'undefined' ? document : null);

const ESCAPE_DOES = new Set(['answer', 'close', 'close-render', 'pass']);
const escapeOf = new Map(ESCAPE.map(([id, does]) => [id, does]));

// The orders name each dialog once, and only dialogs with a place in the markup.
(function checkOrders() {
  const once = (name, ids) => {
    const seen = new Set();
    for (const id of ids) {
      if (seen.has(id)) throw new Error(`dialog ${id} stands twice in the ${name} order`);
      if (name !== 'layout' && !LAYOUT.includes(id)) throw new Error(`dialog ${id} has no place in the layout order`);
      seen.add(id);
    }
  };
  once('layout', LAYOUT);
  once('reopen', REOPEN);
  once('escape', ESCAPE.map(([id]) => id));
  for (const [id, does] of ESCAPE) if (!ESCAPE_DOES.has(does)) throw new Error(`dialog ${id}: unknown Escape step ${does}`);
}());

const entries = new Map();

// A dialog's entry; its places come from the orders, which must have them.
export function registerDialog(id, entry) {
  if (!LAYOUT.includes(id)) throw new Error(`dialog ${id} has no place in the dialog order`);
  if (Boolean(entry.flag) !== REOPEN.includes(id)) {
    throw new Error(`dialog ${id}: ${entry.flag ? 'a flag without a place in the reopen order' : 'a place in the reopen order without a flag'}`);
  }
  const does = escapeOf.get(id);
  if (does === 'answer' && typeof entry.answer !== 'function') throw new Error(`dialog ${id}: Escape answers it, and it has no answer`);
  entries.set(id, { ...entry, id, escape: does ? { does, answer: entry.answer } : undefined });
}

// Throws unless every dialog of the orders has been registered: the page's
// views are all installed.
export function requireAllDialogs() {
  const missing = LAYOUT.filter((id) => !entries.has(id));
  if (missing.length) throw new Error(`dialogs not registered: ${missing.join(', ')}`);
}

const registered = (ids) => ids.map((id) => entries.get(id)).filter(Boolean);

export function dialogsInLayout() {
  return registered(LAYOUT);
}

export function reopenOrder() {
  return registered(REOPEN);
}

export function escapeChain() {
  return registered(ESCAPE.map(([id]) => id));
}

const flagged = (entry) => Boolean(entry?.flag?.());

// Applies the close reset of one dialog.
export function resetDialogState(id) {
  entries.get(id)?.reset?.();
}

export function buildDialogs() {
  return dialogsInLayout().map((d) => {
    const html = d.build ? textOr(d.build()) : '';
    return html ? part(`dialog-${d.id}`, html) : '';
  }).join('');
}

// What each dialog with a place shows, by its id.
export function dialogPlaces() {
  const places = {};
  for (const entry of entries.values()) if (entry.place) places[entry.id] = textOr(entry.place());
  return places;
}

// Writes the open state of the dialogs' kept <details> into their members.
export function keepOpenDetails(ui) {
  const d = doc();
  for (const entry of entries.values()) {
    for (const [id, member] of Object.entries(entry.details || {})) {
      const el = d?.getElementById(id);
      if (el) ui[member] = Boolean(el.open);
    }
  }
}

// The frame's buttons marked by a flagged dialog, by their data-action.
export function markedActions() {
  return new Set([...entries.values()].filter((e) => e.marks && flagged(e)).map((e) => e.marks));
}

export function openEarlyDialogs() {
  for (const entry of entries.values()) {
    if (entry.early && flagged(entry)) openDialog(entry.id);
  }
}

// After a render only the flagged dialogs are open, stacked in the re-open
// order. A dialog whose nodes were kept may still be open: it stays so while
// it lies in that order below every dialog opened after it; otherwise it
// opens again on top.
export function reopenFlaggedDialogs() {
  const d = doc();
  for (const entry of dialogsInLayout()) {
    const el = d?.getElementById(entry.id);
    if (el?.open && !flagged(entry)) el.close();
  }
  let below = 0;
  let inOrder = true;
  for (const entry of reopenOrder()) {
    if (!flagged(entry)) continue;
    const el = d?.getElementById(entry.id);
    if (inOrder && el?.open && dialogOpenedAt(el) > below) {
      below = dialogOpenedAt(el);
      continue;
    }
    inOrder = false;
    if (el?.open) el.close();
    openDialog(entry.id);
  }
}

function dialogOpen(id) {
  const el = doc()?.getElementById(id);
  return Boolean(el && el.open);
}

// Escape down the chain, through the page's `update`. A reset runs before the
// close, whose close event a render in the same turn would otherwise swallow.
export function escapeDialogs(ev, update) {
  for (const entry of escapeChain()) {
    const { does } = entry.escape;
    if (does === 'pass') {
      closeDialog(entry.id);
      continue;
    }
    if (!dialogOpen(entry.id)) continue;
    ev.preventDefault();
    if (does === 'answer') {
      entry.escape.answer();
      return;
    }
    update(() => {
      resetDialogState(entry.id);
      closeDialog(entry.id);
    }, { render: does === 'close-render' ? 'full' : 'none' });
    return;
  }
}

// The shell's own dialogs.
registerDialog('logsModal', { build: buildLogsDialog });
registerDialog('confirmModal', { build: buildConfirmDialog, answer: () => answerConfirm(false) });

// The page's dialogs, one entry each, registered by the module that draws
// the dialog: registerDialog(id, entry). The shell's markup, the re-opening
// after a render, the resets and the Escape key all read this table.
//   layout    its place in the shell's markup (lower first)
//   build()   its markup
//   flag()    true while it is to be open: a render re-opens it
//   reopen    its place in the re-open order (later ones open on top)
//   early     it opens as soon as the frame is in place, before the toast
//             finds its host and before the others
//   reset()   runs when it closes in any other way than by a render
//   escape    { at, does, answer }: its place in the Escape chain (lower
//             first) and what Escape does there:
//               'answer'        while it is open, `answer()`; the chain stops
//               'close'         while it is open, reset and close it; stops
//               'close-render'  the same, then render
//               'pass'          close it, open or not; the chain goes on and
//                               leaves the key to the platform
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
import { part } from './parts.js';

const doc = () => (typeof document !== 'undefined' ? document : null);

const entries = new Map();

export function registerDialog(id, entry) {
  entries.set(id, { ...entry, id });
}

const byPlace = (place) => (a, b) => (a[place] ?? Infinity) - (b[place] ?? Infinity);

export function dialogsInLayout() {
  return [...entries.values()].sort(byPlace('layout'));
}

export function reopenOrder() {
  return [...entries.values()].filter((e) => e.reopen !== undefined).sort(byPlace('reopen'));
}

export function escapeChain() {
  return [...entries.values()].filter((e) => e.escape).sort((a, b) => a.escape.at - b.escape.at);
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

// Escape down the chain. A reset runs before the close, whose close event a
// render in the same turn would otherwise swallow.
export function escapeDialogs(ev, render) {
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
    resetDialogState(entry.id);
    closeDialog(entry.id);
    if (does === 'close-render') render();
    return;
  }
}

// The shell's own dialogs.
registerDialog('logsModal', { layout: 3, build: buildLogsDialog, escape: { at: 5, does: 'pass' } });
registerDialog('confirmModal', {
  layout: 4,
  build: buildConfirmDialog,
  escape: { at: 1, does: 'answer', answer: () => answerConfirm(false) },
});

// Plugs the composer, the signature step and the records views into the shell:
// their actions, dialogs, the records tab, the two draft input kinds and the
// live validation after every render.

import {
  shellContext, registerActions, registerDialog, registerTabView, registerInputKind, registerRenderHook,
} from '../shell/ui.js';
import {
  composerSetters, amendSetters, applyDraftField, buildComposerDialog, composerActions,
  refreshComposerValidation, refreshAmendValidation, resetAmendDraft, syncRecordDraft,
} from './composer.js';
import { buildSignatureDialog, buildSignSuccessDialog, signatureActions } from './signature.js';
import { renderRecordsPage, renderRecordDetail, recordActions } from './records.js';
import { registerDraftSync } from '../shell/drafts.js';

const { drafts, ui, getState } = shellContext;

// Their entries in the shell's dialogs' table (shell/dialogs.js).
export const recordDialogs = {
  signatureModal: {
    layout: 5,
    build: () => buildSignatureDialog(ui, getState(), drafts),
    flag: () => Boolean(ui.signatureModalMode),
    reopen: 7,
    reset: () => { ui.signatureModalMode = null; },
    escape: { at: 2, does: 'close' },
  },
  signSuccessModal: {
    layout: 6,
    build: () => buildSignSuccessDialog(),
    escape: { at: 3, does: 'close' },
  },
  recordComposerModal: {
    layout: 7,
    build: () => buildComposerDialog(drafts.composer, ui),
    flag: () => ui.recordComposerOpen,
    reopen: 3,
    reset: () => { ui.recordComposerOpen = false; },
    escape: { at: 7, does: 'close-render' },
  },
  recordModal: {
    layout: 8,
    build: () => renderRecordDetail(getState(), ui, drafts.amend),
    flag: () => Boolean(ui.viewRecordId),
    reopen: 2,
    reset: () => {
      ui.viewRecordId = null;
      ui.recordEditId = null;
      ui.recordModalTab = 'current';
      ui.recEditRelatedOpen = false;
      resetAmendDraft(drafts.amend);
    },
    escape: { at: 8, does: 'close-render' },
  },
};

let installed = false;

export function installRecordRoad() {
  if (installed) return;
  installed = true;
  const ctx = shellContext;
  const sig = signatureActions(ctx);
  const recCtx = { ...ctx, openSignatureStep: sig.openSignatureStep };
  registerActions(composerActions(ctx));
  registerActions(sig.actions);
  registerActions(recordActions(recCtx));

  for (const [id, entry] of Object.entries(recordDialogs)) registerDialog(id, entry);
  registerTabView('records', () => renderRecordsPage(getState(), ui));

  registerInputKind('draft-record', (field, value) => {
    ctx.update((ui) => applyDraftField(composerSetters, drafts.composer, field, value, ui), { render: 'soft' });
    refreshComposerValidation(drafts.composer);
  });
  registerInputKind('draft-record-edit', (field, value) => {
    ctx.update((ui) => applyDraftField(amendSetters, drafts.amend, field, value, ui), { render: 'soft' });
    refreshAmendValidation(drafts.amend);
  });
  registerDraftSync(() => {
    syncRecordDraft(drafts.composer);
    syncRecordDraft(drafts.amend);
  });
  registerRenderHook(() => {
    refreshComposerValidation(drafts.composer);
    refreshAmendValidation(drafts.amend);
  });
}

// Plugs the composer, the signature step and the records views into the shell:
// their actions, dialogs, the records tab, the two draft input kinds and the
// live validation after every render.

import {
  shellContext, registerActions, registerDialog, registerTabView, registerInputKind, registerRenderHook,
  getState, UiState,
} from '../shell/ui.js';
import {
  composerSetters, amendSetters, applyDraftField, buildComposerDialog, composerActions,
  refreshComposerValidation, refreshAmendValidation, resetAmendDraft, composerDraft, amendDraft, syncDrafts,
} from './composer.js';
import { buildSignatureDialog, buildSignSuccessDialog, signatureActions } from './signature.js';
import { renderRecordsPage, renderRecordDetail, recordActions } from './records.js';
import { registerDraftSync } from '../shell/drafts.js';

// Their entries in the shell's dialogs' table (shell/dialogs.js).
export const recordDialogs = {
  signatureModal: {
    layout: 5,
    build: () => buildSignatureDialog(UiState, getState()),
    flag: () => Boolean(UiState.signatureModalMode),
    reopen: 7,
    reset: () => { UiState.signatureModalMode = null; },
    escape: { at: 2, does: 'close' },
  },
  signSuccessModal: {
    layout: 6,
    build: () => buildSignSuccessDialog(),
    escape: { at: 3, does: 'close' },
  },
  recordComposerModal: {
    layout: 7,
    build: () => buildComposerDialog(composerDraft, UiState),
    flag: () => UiState.recordComposerOpen,
    reopen: 3,
    reset: () => { UiState.recordComposerOpen = false; },
    escape: { at: 7, does: 'close-render' },
  },
  recordModal: {
    layout: 8,
    build: () => renderRecordDetail(getState(), UiState, amendDraft),
    flag: () => Boolean(UiState.viewRecordId),
    reopen: 2,
    reset: () => {
      UiState.viewRecordId = null;
      UiState.recordEditId = null;
      UiState.recordModalTab = 'current';
      UiState.recEditRelatedOpen = false;
      resetAmendDraft();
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
  registerTabView('records', () => renderRecordsPage(getState(), UiState));

  registerInputKind('draft-record', (field, value) => {
    if (applyDraftField(composerSetters, field, value, UiState)) ctx.renderSoft();
    refreshComposerValidation();
  });
  registerInputKind('draft-record-edit', (field, value) => {
    if (applyDraftField(amendSetters, field, value, UiState)) ctx.renderSoft();
    refreshAmendValidation();
  });
  registerDraftSync(() => syncDrafts());
  registerRenderHook(() => {
    refreshComposerValidation();
    refreshAmendValidation();
  });
}

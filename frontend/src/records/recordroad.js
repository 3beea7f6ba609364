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

  registerDialog('signatureModal', () => buildSignatureDialog(UiState, getState()));
  registerDialog('signSuccessModal', () => buildSignSuccessDialog());
  registerDialog('recordComposerModal', () => buildComposerDialog(composerDraft, UiState));
  registerDialog('recordModal', () => renderRecordDetail(getState(), UiState, amendDraft), { onClose: resetAmendDraft });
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

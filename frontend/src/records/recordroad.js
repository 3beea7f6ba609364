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

let installed = false;

export function installRecordRoad() {
  if (installed) return;
  installed = true;
  const ctx = shellContext;
  const { drafts, ui } = ctx;
  const sig = signatureActions(ctx);
  const recCtx = { ...ctx, openSignatureStep: sig.openSignatureStep };
  registerActions(composerActions(ctx));
  registerActions(sig.actions);
  registerActions(recordActions(recCtx));

  registerDialog('signatureModal', () => buildSignatureDialog(ui, ctx.getState(), drafts));
  registerDialog('signSuccessModal', () => buildSignSuccessDialog());
  registerDialog('recordComposerModal', () => buildComposerDialog(drafts.composer, ui));
  registerDialog('recordModal', () => renderRecordDetail(ctx.getState(), ui, drafts.amend), {
    onClose: () => resetAmendDraft(drafts.amend),
  });
  registerTabView('records', () => renderRecordsPage(ctx.getState(), ui));

  registerInputKind('draft-record', (field, value) => {
    if (applyDraftField(composerSetters, drafts.composer, field, value, ui)) ctx.renderSoft();
    refreshComposerValidation(drafts.composer);
  });
  registerInputKind('draft-record-edit', (field, value) => {
    if (applyDraftField(amendSetters, drafts.amend, field, value, ui)) ctx.renderSoft();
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

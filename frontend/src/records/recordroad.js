// Plugs the composer, the signature step and the records views into the shell:
// their actions, dialogs, the records tab, the two draft input kinds and the
// live validation after every render.

import {
  shellContext, registerActions, registerDialog, registerTabView, registerInputKind, registerRenderHook,
  render, getState, UiState,
} from '../shell/ui.js';
import {
  composerSetters, amendSetters, applyDraftField, buildComposerDialog, composerActions,
  refreshComposerValidation, refreshAmendValidation, resetAmendDraft, composerDraft, amendDraft,
} from './composer.js';
import { buildSignatureDialog, buildSignSuccessDialog, signatureActions } from './signature.js';
import { renderRecordsPage, renderRecordDetail, recordActions } from './records.js';

// Hangul and other input methods: a rebuild while a composition is running
// tears the field out from under the input method. Renders asked for by an
// input wait until the composition ends.
let composing = false;
let renderAfterComposition = false;

export function isComposing() {
  return composing;
}

function renderWhenIdle() {
  if (composing) renderAfterComposition = true;
  else render();
}

function bindComposition(doc) {
  doc.addEventListener('compositionstart', () => { composing = true; }, true);
  doc.addEventListener('compositionend', () => {
    composing = false;
    if (renderAfterComposition) {
      renderAfterComposition = false;
      // The final input event of the composition comes right after this one.
      setTimeout(render, 0);
    }
  }, true);
  // Enter or Escape that only closes a composition must not also apply a
  // filter or submit a form.
  globalThis.window?.addEventListener('keydown', (ev) => {
    if (ev.isComposing || ev.keyCode === 229) ev.stopPropagation();
  }, true);
}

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
    if (applyDraftField(composerSetters, field, value, UiState)) renderWhenIdle();
    refreshComposerValidation();
  });
  registerInputKind('draft-record-edit', (field, value) => {
    if (applyDraftField(amendSetters, field, value, UiState)) renderWhenIdle();
    refreshAmendValidation();
  });
  registerRenderHook(() => {
    refreshComposerValidation();
    refreshAmendValidation();
  });
  if (typeof document !== 'undefined') bindComposition(document);
}

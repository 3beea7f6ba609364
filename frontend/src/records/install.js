// Plugs the composer, the signature step and the records views into the shell:
// their UiState members, actions, dialogs, the records tab, the input kinds of
// the two draft forms and the list's filters, and the live validation after
// every render.

import {
  shellContext, declareUiState, registerActions, registerDialog, registerTabView, registerInputKind,
  registerRenderHook,
} from '../shell/ui.js';
import {
  composerSetters, amendSetters, applyDraftField, buildComposerDialog, composerActions,
  refreshComposerValidation, refreshAmendValidation, resetAmendDraft, syncRecordDraft,
} from './composer.js';
import { buildSignatureDialog, buildSignSuccessDialog, signatureActions } from './signature.js';
import { renderRecordsPage, renderRecordDetail, recordActions } from './records.js';
import { registerDraftSync } from '../shell/draftsync.js';
import { registerSidebarControl } from '../shell/registries.js';

const { drafts, ui, getState } = shellContext;

export const recordUiState = () => ({
  evidenceTab: 'write',
  recRelatedOpen: false,
  recEditRelatedOpen: false,
  recFilterActor: '',
  recFilterKeyword: '',
  recFilterActorDraft: '',
  recFilterKeywordDraft: '',
  recFilterPlace: '',
  recFilterPlaceDraft: '',
  viewRecordId: null,
  recordEditId: null,
  recordModalTab: 'current',
  recordComposerOpen: false,
  signatureModalMode: null,
  // The record the composer sealed last; unset until one is sealed.
  lastSavedRecordId: undefined,
});

// Their control in the shell's sidebar: the composer's button.
export const recordSidebarControls = [
  { place: 'nav', action: 'open-record-composer', label: '증거 기록하기', icon: 'plus', cls: 'accent' },
];

const FILTER_DRAFTS = { actor: 'recFilterActorDraft', place: 'recFilterPlaceDraft', keyword: 'recFilterKeywordDraft' };

// A record form's input kind: its setters write the draft, then the form's
// live validation runs.
const draftKind = (setters, draft, refresh, saveAction) => ({
  change: true,
  submit: { summary: saveAction },
  apply: (field, value) => {
    shellContext.update((u) => applyDraftField(setters, draft, field, value, u), { render: 'soft' });
    refresh(draft);
  },
});

// Their input kinds: `apply(field, value, el)` and the options of
// registerInputKind.
export const recordInputKinds = {
  'draft-record': draftKind(composerSetters, drafts.composer, refreshComposerValidation, 'save-record'),
  'draft-record-edit': draftKind(amendSetters, drafts.amend, refreshAmendValidation, 'save-record-amend'),
  'draft-record-filters': {
    change: true,
    enter: 'apply-record-filters',
    apply: (field, value) => {
      if (Object.hasOwn(FILTER_DRAFTS, field)) shellContext.update((u) => { u[FILTER_DRAFTS[field]] = value; }, { render: 'none' });
    },
  },
};

// Their entries in the shell's dialogs' table (shell/dialogs.js).
export const recordDialogs = {
  signatureModal: {
    build: () => buildSignatureDialog(ui, getState(), drafts),
    flag: () => Boolean(ui.signatureModalMode),
    reset: () => { ui.signatureModalMode = null; },
  },
  signSuccessModal: {
    build: () => buildSignSuccessDialog(),
  },
  recordComposerModal: {
    build: () => buildComposerDialog(drafts.composer, ui),
    flag: () => ui.recordComposerOpen,
    details: { recordRelatedDetails: 'recRelatedOpen' },
    reset: () => { ui.recordComposerOpen = false; },
  },
  recordModal: {
    build: () => renderRecordDetail(getState(), ui, drafts.amend),
    flag: () => Boolean(ui.viewRecordId),
    place: () => [ui.viewRecordId, ui.recordModalTab].join('|'),
    details: { recordEditRelatedDetails: 'recEditRelatedOpen' },
    reset: () => {
      ui.viewRecordId = null;
      ui.recordEditId = null;
      ui.recordModalTab = 'current';
      ui.recEditRelatedOpen = false;
      resetAmendDraft(drafts.amend);
    },
  },
};

let installed = false;

export function installRecordsView() {
  if (installed) return;
  installed = true;
  declareUiState(recordUiState);
  for (const control of recordSidebarControls) registerSidebarControl(control);
  const ctx = shellContext;
  const sig = signatureActions(ctx);
  const recCtx = { ...ctx, openSignatureStep: sig.openSignatureStep };
  registerActions(composerActions(ctx));
  registerActions(sig.actions);
  registerActions(recordActions(recCtx));
  registerActions({
    'switch-evidence-tab': (el) => {
      ctx.update((u, state) => {
        u.evidenceTab = el?.dataset?.evidenceTab === 'list' ? 'list' : 'write';
        state.tab = 'records';
      });
      ctx.logLine('evidence tab ->', ui.evidenceTab);
    },
  });

  for (const [id, entry] of Object.entries(recordDialogs)) registerDialog(id, entry);
  registerTabView('records', () => renderRecordsPage(getState(), ui));

  for (const [kind, { apply, ...options }] of Object.entries(recordInputKinds)) registerInputKind(kind, apply, options);
  registerDraftSync(() => {
    syncRecordDraft(drafts.composer);
    syncRecordDraft(drafts.amend);
  });
  registerRenderHook(() => {
    refreshComposerValidation(drafts.composer);
    refreshAmendValidation(drafts.amend);
  });
}

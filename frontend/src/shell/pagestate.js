// The page's state in one place: the AppState (what is stored), the UiState
// (what is shown, never stored) and the drafts of the page's forms. Handlers
// reach them through the shell's context and change them through its
// `update` (door.js). The state is read and replaced only through
// getState() and replaceState().

import { defaultState } from '../core/shape.js';
import { newCaseDraft, newRecordDraft, newStepDraft, replaceMembers } from '../core/drafts.js';

let appState = defaultState();

export function getState() {
  return appState;
}

export function replaceState(next) {
  appState = next && typeof next === 'object' ? next : defaultState();
}

export function initialUiState() {
  return {
    caseTab: 'create',
    evidenceTab: 'write',
    caseCreateOpen: false,
    settingsOpen: false,
    recRelatedOpen: false,
    recEditRelatedOpen: false,
    recFilterActor: '',
    recFilterKeyword: '',
    recFilterActorDraft: '',
    recFilterKeywordDraft: '',
    recFilterPlace: '',
    recFilterPlaceDraft: '',
    updFilterActor: '',
    updFilterPlace: '',
    updFilterKeyword: '',
    updFilterActorDraft: '',
    updFilterPlaceDraft: '',
    updFilterKeywordDraft: '',
    updatePickIds: [],
    qUpdate: '',
    qTimeline: '',
    viewRecordId: null,
    recordEditId: null,
    recordModalTab: 'current',
    recordComposerOpen: false,
    viewTimelineItem: null,
    paperCaseId: null,
    paperHash: null,
    paperPickQuery: '',
    paperPickOpen: false,
    updateCaseId: null,
    updateCandidates: null,
    updateCandidatesForCaseId: null,
    updateCandidatesLoading: false,
    signatureModalMode: null,
    flashStepId: null,
    flashStepTimer: null,
    // The record the composer sealed last; unset until one is sealed.
    lastSavedRecordId: undefined,
    // Set by start-up until the stored state has been loaded: the views of
    // records and cases say they are loading rather than empty.
    stateLoading: false,
  };
}

export const UiState = initialUiState();

// The drafts live as long as the page and keep their objects: resets refill
// them in place. The step form's draft is edited by no form of the page yet.
export const drafts = Object.freeze({
  composer: newRecordDraft(),
  amend: newRecordDraft(),
  case: newCaseDraft(),
  step: newStepDraft(),
});

// Puts the state, the UiState and every draft back as the page starts (for
// tests that share one page).
export function resetPageState() {
  replaceState(defaultState());
  replaceMembers(UiState, initialUiState());
  replaceMembers(drafts.composer, newRecordDraft());
  replaceMembers(drafts.amend, newRecordDraft());
  replaceMembers(drafts.case, newCaseDraft());
  replaceMembers(drafts.step, newStepDraft());
}

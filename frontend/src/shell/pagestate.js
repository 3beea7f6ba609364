// The page's state in one place: the AppState (what is stored), the UiState
// (what is shown, never stored) and the drafts of the page's forms. Handlers
// reach them through the shell's context and change them through its
// `update` (update.js). The state is read and replaced only through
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

// The UiState's members and their initial values: the shell's own first, then
// each view's as it installs (declareUiState). Each gives fresh values at
// every call, so a reset shares no array with what was shown before.
const uiDeclarations = [() => ({
  flashStepId: null,
  flashStepTimer: null,
  // Set by start-up until the stored state has been loaded: the views of
  // records and cases say they are loading rather than empty.
  stateLoading: false,
})];

function initialUiState() {
  return Object.assign({}, ...uiDeclarations.map((members) => members()));
}

export const UiState = initialUiState();

// A view's UiState members: `members()` returns them with their initial
// values, which they take at once. A member declared twice throws.
export function declareUiState(members) {
  if (uiDeclarations.includes(members)) return;
  const fresh = members();
  const taken = initialUiState();
  for (const name of Object.keys(fresh)) {
    if (Object.hasOwn(taken, name)) throw new Error(`UiState member declared twice: ${name}`);
  }
  uiDeclarations.push(members);
  for (const [name, value] of Object.entries(fresh)) {
    if (!Object.hasOwn(UiState, name)) UiState[name] = value;
  }
}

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

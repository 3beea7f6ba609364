// The shell as the views and the page's entry use it: the shell's own actions
// and its services. The page's state (pagestate.js), the
// render (render.js), the frame
// (frame.js), the main tabs (tabs.js), the dialogs' table (dialogs.js), the
// registries (registries.js) and the listeners (listeners.js) sit beside it.
//
// Views plug in without touching the shell:
//   registerActions({ name: async (el) => ... })   click handlers by data-action
//   registerDialog(id, { build, flag, reset, ... })  a dialog: its entry in the
//                                                    dialogs' table (dialogs.js);
//                                                    its places: dialogorder.js
//   registerTabView(tab, build)                      content of 'records' / 'cases'
//   registerInputKind(kind, (field, value, el) => …, { change })
//                                                    a setter of a draft form
//   registerRenderHook(fn)                           runs after every rebuild
//   registerPagePlace(() => part)                    a part of what the page shows
//   registerScrollArea(selector)                     elements that scroll
//   declareUiState(() => ({ member: initial }))      the view's UiState members
//   onHook(name, fn)                                 takes up what another view
//                                                    says happened (hooks.js)
// Handlers get the shell's services from `shellContext`, and change the
// UiState or the state through its `update` (door.js), which renders once.

import { saveState, setSaveFailureHandler, storedStateSnapshot } from '../core/state.js';
import { saveFailureNotice } from '../core/storenotices.js';
import { selectedCase } from '../core/cases.js';
import { openDialog, closeDialog, setElementText } from './markup.js';
import {
  showToast, showLastingToast, showUndoToast, confirmDialog, logLine, writeClipboard, noticeActions,
  showStickyToast, showProgressToast, hideProgressToast,
} from './notices.js';
import { buildHomeFeed, buildLegalHub } from './home.js';
import { syncDrafts } from './draftsync.js';
import { renderWhenIdle } from './composition.js';
import { registerActions, registerTabView } from './registries.js';
import { storedTabOf } from './tabs.js';
import { afterNextFrame, render } from './render.js';
import { drafts, getState, replaceState, UiState } from './pagestate.js';
import { makeUpdate } from './door.js';

export {
  registerActions, registerInputKind, registerPagePlace, registerRenderHook, registerScrollArea, registerTabView,
} from './registries.js';
export { onHook } from './hooks.js';
export { declareUiState } from './pagestate.js';
export { registerDialog, requireAllDialogs } from './dialogs.js';
export { afterNextFrame, render } from './render.js';
export { bindEvents, dispatchClick, applyInput } from './listeners.js';

// A save that did not reach the store: the page goes back to what the store
// holds, so it never shows what a restart would not find. The tab stays, and
// drafts (a seal's included) stay in their forms.
export function rollBackToStoredState(failure) {
  const tab = getState().tab;
  update(() => {
    replaceState(storedStateSnapshot());
    getState().tab = tab;
  });
  showStickyToast(saveFailureNotice(failure));
  logLine('save failed', failure?.cause ?? failure);
  if (failure) failure.shown = true;
}

setSaveFailureHandler(rollBackToStoredState);

// A render that waits for a running input-method composition to end.
const renderSoft = () => renderWhenIdle(render);

export const update = makeUpdate({ ui: UiState, getState, render, renderSoft, saveState });

registerTabView('home', () => buildHomeFeed());
registerTabView('legal', () => buildLegalHub());

export function saveAndRender() {
  return update(() => {}, { save: true });
}

export function requireOpenCase(message = '사건을 먼저 선택하세요') {
  const found = selectedCase(getState());
  if (!found) showToast(message);
  return found;
}

export const FLASH_STEP_MS = 1800;

export function flashStep(stepId) {
  update((ui) => {
    ui.flashStepId = stepId;
    if (ui.flashStepTimer !== null) clearTimeout(ui.flashStepTimer);
    ui.flashStepTimer = setTimeout(() => {
      update((later) => {
        later.flashStepTimer = null;
        later.flashStepId = null;
      });
    }, FLASH_STEP_MS);
  }, { render: 'none' });
}

// The shell's services as handlers of other modules receive them.
export const shellContext = {
  ui: UiState,
  drafts,
  getState,
  replaceState,
  // The one door for changes that show; no handler renders by itself.
  update,
  saveAndRender,
  requireOpenCase,
  flashStep,
  showToast,
  showLastingToast,
  showStickyToast,
  showProgressToast,
  hideProgressToast,
  showUndoToast,
  confirmDialog,
  logLine,
  openDialog,
  closeDialog,
  setElementText,
  writeClipboard,
  syncDrafts,
};

// --- this module's own actions ------------------------------------------------------

registerActions(noticeActions);
registerActions({
  tab: async (el) => {
    const tab = storedTabOf(el?.dataset?.tab);
    // The tab shows at once; the stored tab is written after that frame (a
    // failed write takes the page back to the stored state, on this tab).
    update((_ui, state) => { state.tab = tab; });
    await afterNextFrame();
    await saveState(getState());
    logLine('tab -> ' + tab);
  },
});

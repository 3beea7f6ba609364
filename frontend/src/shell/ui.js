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
// UiState or the state through its `update` (update.js, pageupdate.js), which
// stores when asked and renders once; an undo is a change too (`offerUndo`).

import { selectedCase } from '../core/cases.js';
import { openDialog, closeDialog, setElementText } from './markup.js';
import { confirmDialog, logLine, notify, writeClipboard, noticeActions } from './notices.js';
import { buildHomeFeed, buildLegalHub } from './home.js';
import { syncDrafts } from './draftsync.js';
import { registerActions, registerTabView } from './registries.js';
import { storedTabOf } from './tabs.js';
import { drafts, getState, UiState } from './pagestate.js';
import { replacing } from './update.js';
import { offerUndo, update } from './pageupdate.js';

export {
  registerActions, registerInputKind, registerPagePlace, registerRenderHook, registerScrollArea, registerTabView,
} from './registries.js';
export { onHook } from './hooks.js';
export { declareUiState } from './pagestate.js';
export { registerDialog, requireAllDialogs } from './dialogs.js';
export { render } from './render.js';
export { bindEvents, dispatchClick, applyInput } from './listeners.js';
export { update } from './pageupdate.js';
export { replacing } from './update.js';

registerTabView('home', () => buildHomeFeed());
registerTabView('legal', () => buildLegalHub());

export function requireOpenCase(message = '사건을 먼저 선택하세요') {
  const found = selectedCase(getState());
  if (!found) notify(message);
  return found;
}

const FLASH_STEP_MS = 1800;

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
  // The one door for changes that show; no handler renders, stores or
  // changes the state by itself.
  update,
  replacing,
  offerUndo,
  requireOpenCase,
  flashStep,
  // Every notice, its kind a parameter (notices.js).
  notify,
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
    await update((_ui, state) => { state.tab = tab; }, { save: 'after-show' });
    logLine('tab -> ' + tab);
  },
});

// The page's one update (update.js) over its state, its render and its store,
// the store's failure handler that takes the page back to the stored state,
// and the undo notices.

import { saveState, setSaveFailureHandler, storedStateSnapshot } from '../core/persistence.js';
import { saveFailureNotice } from '../core/storenotices.js';
import { logLine, notify } from './notices.js';
import { renderWhenIdle } from './composition.js';
import { takeRoute } from './tabs.js';
import { keepOpenDetails } from './dialogs.js';
import { afterNextFrame } from './frames.js';
import { mountOf, render } from './render.js';
import { getState, replaceState, UiState } from './pagestate.js';
import { makeOfferUndo, makeRollBack, makeUpdate } from './update.js';

// Before each render what the user opened or clicked goes into the state: the
// open state of the dialogs' <details> into their UiState members, and the
// tab to show (the route clicked last, else the page's tab, else home; with
// nothing to draw into, the route waits). The render itself only reads.
function renderPage() {
  keepOpenDetails(UiState);
  if (mountOf()) {
    const state = getState();
    state.tab = takeRoute(state.tab);
  }
  render();
}

// A render that waits for a running input-method composition to end.
const renderSoft = () => renderWhenIdle(renderPage);

export const update = makeUpdate({
  ui: UiState, getState, replaceState, render: renderPage, renderSoft, saveState, afterShow: afterNextFrame,
});

const rollBackToStoredState = makeRollBack(update, {
  getState, replaceState, storedState: storedStateSnapshot, failureNotice: saveFailureNotice, notify, logLine,
});

setSaveFailureHandler(rollBackToStoredState);

export const offerUndo = makeOfferUndo(update, notify);

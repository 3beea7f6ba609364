// The render: the shell is drawn again from the page's state as keyed parts
// (the frame, the tab's view, every dialog); flagged dialogs open again, the
// render hooks run and the user's place (focus, caret, scroll) comes back.
// It only reads the state; the page's update (pageupdate.js) calls it.

import { textOr } from '../core/util.js';
import { logLine, watchToastHost, reparentToast, resumeLastingToast } from './notices.js';
import { capturePlace, restorePlace } from './focusscroll.js';
import { beginParts, installParts } from './keyedparts.js';
import { drawInView, watchWindowedLists } from './windowed.js';
import { pagePlaces, renderHooks, tabViewFor } from './registries.js';
import { bindRouteTabs, routeTabOf } from './tabs.js';
import { frameMarkup, freshToast } from './frame.js';
import { buildDialogs, dialogPlaces, markedActions, openEarlyDialogs, reopenFlaggedDialogs } from './dialogs.js';
import { startBuilding, startSettling } from './rendering.js';
import { getState } from './pagestate.js';

const doc = () => (typeof document !== 'undefined' ? document : null);

let mountElement = null;

// The element the shell is drawn into.
export function setMount(mount) {
  mountElement = mount;
}

export function mountOf() {
  return mountElement;
}

// Parts whose markup did not change keep their nodes, so a dialog opening
// or a notice does not re-create and re-lay out the lists behind it.
function renderApp() {
  const mount = mountElement;
  if (!mount) return;
  // The update has put the tab to show into the state.
  const tab = routeTabOf(getState().tab) || 'home';
  beginParts();
  const view = tabViewFor(tab);
  const content = view ? textOr(view()) : '';
  const dialogs = buildDialogs();
  installParts(mount, frameMarkup(tab, { marked: markedActions(), content, dialogs }));
  freshToast(mount);
  bindRouteTabs(mount);
  openEarlyDialogs();
  watchToastHost();
  reparentToast();
  resumeLastingToast();
}

// What each scrolled area shows: where it changes, the area starts at the top.
function placeViews() {
  const appState = getState();
  return {
    page: [appState.tab, ...pagePlaces.map((part) => part()), appState.selectedCaseId].join('|'),
    ...dialogPlaces(),
  };
}

export function render() {
  const place = capturePlace(mountElement);
  startBuilding();
  try {
    renderApp();
    reopenFlaggedDialogs();
    for (const hook of renderHooks) {
      try {
        hook();
      } catch (err) {
        logLine('ERROR', err);
      }
    }
  } finally {
    restorePlace(place, mountElement, placeViews());
    startSettling();
  }
  // With the scrolled areas back where they were, the long lists draw what
  // is in view.
  watchWindowedLists(doc());
  drawInView(doc());
}

export { afterNextFrame, onceDrawn } from './frames.js';

// Start-up of the page: installs the views, wires the shell, shows it at once,
// then loads and re-verifies the stored state.

import { loadState, markStateLoaded, preserveStoredState, takeLoadNotice } from './core/persistence.js';
import { defaultState } from './core/shape.js';
import { setHost } from './core/host.js';
import { refreshSignerIdentity } from './core/seal.js';
import { reverifyNormalizedState } from './core/integrity.js';
import { bindEvents, replacing, requireAllDialogs, update } from './shell/ui.js';
import { getState } from './shell/pagestate.js';
import { globalHost } from './shell/globalhost.js';
import { logLine, notify } from './shell/notices.js';
import { installRecordsView } from './records/install.js';
import { installCasesView } from './cases/install.js';
import { syncDrafts } from './shell/draftsync.js';
import { installReportView } from './report/install.js';
import { injectPaperStyles } from './report/paperstyles.js';
import { installBackupView } from './backup/install.js';

async function loadAndShow() {
  let loaded;
  try {
    await refreshSignerIdentity();
    loaded = await reverifyNormalizedState(await loadState());
    logLine('state loaded');
  } catch (err) {
    logLine('load failed', err);
    loaded = defaultState();
    try {
      await preserveStoredState();
    } catch (keepErr) {
      logLine('load failed', keepErr);
    }
  }
  // The page opens on home; a tab the user went to meanwhile stays open, as
  // do the dialogs (their flags) and the field being typed in.
  const shownTab = getState().tab;
  update(replacing(loaded, (ui, state) => {
    markStateLoaded();
    ui.stateLoading = false;
    state.tab = shownTab || 'home';
    syncDrafts();
  }));
  const notice = takeLoadNotice();
  if (notice) notify(notice.text, 'sticky');
}

function requireElement(selector) {
  const el = document.querySelector(selector);
  if (!el) throw new Error('Missing element: ' + selector);
  return el;
}

// Without the page's #app element it throws before it installs anything.
// The core is given the page's globals as its host first.
export function startApp() {
  setHost(globalHost());
  const mount = requireElement('#app');
  installRecordsView();
  installReportView();
  installBackupView();
  installCasesView();
  requireAllDialogs();
  bindEvents(mount);
  injectPaperStyles();
  update((ui, state) => {
    state.tab = 'home';
    ui.stateLoading = true;
    syncDrafts();
  });
  loadAndShow();
}

// The shell in a happy-dom page, with the views' dialog entries, UiState
// members, sidebar controls and the record filters' input kind as their
// installs declare them.
import { getState, resetPageState } from '../../src/shell/pagestate.js';

// One page per test file: its listeners stay bound for the page's life, so
// every test starts from the initial states instead of loading the modules
// again.
let shell = null;

export async function loadShell() {
  if (!shell) {
    document.body.innerHTML = '<div id="app"></div>';
    const ui = await import('../../src/shell/ui.js');
    const notices = await import('../../src/shell/notices.js');
    const markup = await import('../../src/shell/markup.js');
    // The views' dialog entries, registered below with stand-in markup.
    const backupRoad = await import('../../src/backup/install.js');
    const recordRoad = await import('../../src/records/install.js');
    const reportRoad = await import('../../src/report/install.js');
    const caseRoad = await import('../../src/cases/install.js');
    const dialogs = { ...backupRoad.backupDialogs, ...recordRoad.recordDialogs, paperModal: reportRoad.paperDialog };
    // The views' UiState members and the record filters' input kind, as
    // their installs declare them.
    for (const members of [recordRoad.recordUiState, reportRoad.reportUiState, backupRoad.backupUiState, caseRoad.caseUiState]) {
      ui.declareUiState(members);
    }
    // The sidebar's controls, as the installs give them.
    const { registerSidebarControl } = await import('../../src/shell/registries.js');
    for (const control of [...recordRoad.recordSidebarControls, ...backupRoad.backupSidebarControls]) registerSidebarControl(control);
    const { apply, ...options } = recordRoad.recordInputKinds['draft-record-filters'];
    ui.registerInputKind('draft-record-filters', apply, options);
    ui.bindEvents(document.getElementById('app'));
    shell = { ui, notices, markup, dialogs };
  }
  const { ui } = shell;
  localStorage.clear();
  for (const d of document.querySelectorAll('dialog')) if (d.open) d.close();
  await new Promise((r) => setTimeout(r, 0));
  resetPageState();
  getState().tab = 'home';
  ui.render();
  return shell;
}


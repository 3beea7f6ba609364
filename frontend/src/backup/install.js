// Plugs backup, restore and wipe into the shell: their UiState member, actions,
// the settings and restore dialogs, and the restore file field and drop zone.

import { shellContext, declareUiState, registerActions, registerDialog } from '../shell/ui.js';
import { registerSidebarControl } from '../shell/registries.js';
import { backupActions } from './backupfile.js';
import { restoreActions } from './restore.js';
import { bindRestoreFileInputs, renderRestoreDialog, restoreDialogActions } from './restoredialog.js';
import { renderSettingsDialog, settingsActions, settingsControl, unmarkSettingsButton } from './settings.js';
import { wipeActions } from './wipe.js';

const { ui } = shellContext;

export const backupUiState = () => ({ settingsOpen: false });

// Their entries in the shell's dialogs' table (shell/dialogs.js).
export const backupDialogs = {
  restoreModal: {
    build: renderRestoreDialog,
  },
  settingsModal: {
    build: renderSettingsDialog,
    flag: () => ui.settingsOpen,
    marks: settingsControl.action,
    early: true,
    reset: () => {
      ui.settingsOpen = false;
      unmarkSettingsButton();
    },
  },
};

// Their controls in the shell's sidebar.
export const backupSidebarControls = [settingsControl];

let installed = false;

export function installBackupView() {
  if (installed) return;
  installed = true;
  declareUiState(backupUiState);
  const ctx = shellContext;
  for (const control of backupSidebarControls) registerSidebarControl(control);
  registerActions(settingsActions(ctx));
  registerActions(backupActions(ctx));
  registerActions(restoreDialogActions(ctx));
  registerActions(restoreActions(ctx));
  registerActions(wipeActions(ctx));
  for (const [id, entry] of Object.entries(backupDialogs)) registerDialog(id, entry);
  if (typeof document !== 'undefined') bindRestoreFileInputs(document, ctx);
}

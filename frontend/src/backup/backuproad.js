// Plugs backup, restore and wipe into the shell: their actions, the settings
// and restore dialogs, and the restore file field and drop zone.

import { shellContext, registerActions, registerDialog } from '../shell/ui.js';
import { backupActions } from './backupfile.js';
import { restoreActions } from './restore.js';
import { bindRestoreFileInputs, renderRestoreDialog, restoreDialogActions } from './restoredialog.js';
import { renderSettingsDialog, settingsActions, unmarkSettingsButton } from './settings.js';
import { wipeActions } from './wipe.js';

let installed = false;

export function installBackupRoad() {
  if (installed) return;
  installed = true;
  const ctx = shellContext;
  registerActions(settingsActions(ctx));
  registerActions(backupActions(ctx));
  registerActions(restoreDialogActions(ctx));
  registerActions(restoreActions(ctx));
  registerActions(wipeActions(ctx));
  registerDialog('settingsModal', renderSettingsDialog, { onClose: () => unmarkSettingsButton() });
  registerDialog('restoreModal', renderRestoreDialog);
  if (typeof document !== 'undefined') bindRestoreFileInputs(document, ctx);
}

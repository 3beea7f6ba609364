// Plugs the case area into the shell: its actions, the timeline detail and
// add-records dialogs, the cases tab, the input kinds of the case and step
// forms, and the ranking client that a newly sealed record uses to join the
// open case.

import {
  shellContext, registerActions, registerDialog, registerTabView, registerInputKind, registerRenderHook,
} from '../shell/ui.js';
import { saveState } from '../core/state.js';
import { nowIso, toLocalInput } from '../core/util.js';
import { applyCaseDraftField, builderActions, syncCaseDraft } from './builder.js';
import { caseActions } from './caseactions.js';
import { detailActions, timelineDetailDialog } from './detail.js';
import { addRecordsActions, caseUpdateDialog, resetCaseUpdate, watchUpdateList } from './addrecords.js';
import { casesTab } from './workspace.js';
import { addRecordsToCase } from './ranking.js';
import { registerDraftSync } from '../shell/drafts.js';

const { ui, getState } = shellContext;

// Their entries in the shell's dialogs' table (shell/dialogs.js).
export const caseDialogs = {
  timelineDetailModal: {
    layout: 9,
    build: () => timelineDetailDialog(getState(), ui),
    flag: () => Boolean(ui.viewTimelineItem),
    reopen: 4,
    reset: () => { ui.viewTimelineItem = null; },
    escape: { at: 9, does: 'close-render' },
  },
  caseUpdateModal: {
    layout: 11,
    build: () => caseUpdateDialog(getState(), ui),
    flag: () => Boolean(ui.updateCaseId),
    reopen: 6,
    reset: () => resetCaseUpdate(ui),
    escape: { at: 10, does: 'close-render' },
  },
};

let installed = false;

export function installCaseRoad() {
  if (installed) return;
  installed = true;
  const { update, drafts } = shellContext;
  const ctx = { ...shellContext, saveState };
  // The seal-and-save step adds a new record to the open case through this.
  shellContext.addRecordsToCase = addRecordsToCase;

  registerActions(builderActions(ctx));
  registerActions(caseActions(ctx));
  registerActions(detailActions(ctx));
  registerActions(addRecordsActions(ctx).actions);

  for (const [id, entry] of Object.entries(caseDialogs)) registerDialog(id, entry);
  registerTabView('cases', () => casesTab(getState(), ui, drafts.case));
  registerRenderHook(() => watchUpdateList(getState, ui));

  registerInputKind('draft-case', (field, value) => {
    update(() => applyCaseDraftField(drafts.case, field, value), { render: 'soft' });
  });
  registerInputKind('draft-step', (field, value) => {
    if (field === 'ts' || field === 'name' || field === 'note') drafts.step[field] = value;
  });
  for (const [kind, member] of [['search-timeline', 'qTimeline'], ['search-update-candidates', 'qUpdate']]) {
    registerInputKind(kind, (_field, value) => {
      update((ui) => { ui[member] = value; }, { render: 'soft' });
    });
  }

  registerDraftSync(() => syncCaseDraft(drafts.case));
  syncCaseDraft(drafts.case);
  if (!drafts.step.ts) drafts.step.ts = toLocalInput(nowIso());
}

// Plugs the case area into the shell: its actions, the timeline detail and
// add-records dialogs, the cases tab, the case form's input kind, and the
// ranking client that a newly sealed record uses to join the open case.

import {
  shellContext, registerActions, registerDialog, registerTabView, registerInputKind, registerRenderHook, caseDraftSetters,
  setCaseDraft, getState, stepDraft, UiState,
} from '../shell/ui.js';
import { saveState } from '../core/state.js';
import { nowIso, toLocalInput } from '../core/util.js';
import { builderActions, caseDraft, syncCaseDraft } from './builder.js';
import { caseActions } from './caseactions.js';
import { detailActions, timelineDetailDialog } from './detail.js';
import { addRecordsActions, caseUpdateDialog, resetCaseUpdate, watchUpdateList } from './addrecords.js';
import { casesTab } from './workspace.js';
import { addRecordsToCase } from './ranking.js';
import { registerDraftSync } from '../shell/drafts.js';

// Their entries in the shell's dialogs' table (shell/dialogs.js).
export const caseDialogs = {
  timelineDetailModal: {
    layout: 9,
    build: () => timelineDetailDialog(getState(), UiState),
    flag: () => Boolean(UiState.viewTimelineItem),
    reopen: 4,
    reset: () => { UiState.viewTimelineItem = null; },
    escape: { at: 9, does: 'close-render' },
  },
  caseUpdateModal: {
    layout: 11,
    build: () => caseUpdateDialog(getState(), UiState),
    flag: () => Boolean(UiState.updateCaseId),
    reopen: 6,
    reset: () => resetCaseUpdate(UiState),
    escape: { at: 10, does: 'close-render' },
  },
};

let installed = false;

export function installCaseRoad() {
  if (installed) return;
  installed = true;
  const { renderSoft } = shellContext;
  const ctx = { ...shellContext, saveState };
  // The seal-and-save step adds a new record to the open case through this.
  shellContext.addRecordsToCase = addRecordsToCase;

  registerActions(builderActions(ctx));
  registerActions(caseActions(ctx, { stepDraft }));
  registerActions(detailActions(ctx));
  registerActions(addRecordsActions(ctx, { renderSoft }).actions);

  for (const [id, entry] of Object.entries(caseDialogs)) registerDialog(id, entry);
  registerTabView('cases', () => casesTab(getState(), UiState));
  registerRenderHook(() => watchUpdateList(getState, UiState));

  setCaseDraft(caseDraft);
  registerInputKind('draft-case', (field, value) => {
    if (!Object.prototype.hasOwnProperty.call(caseDraftSetters, field)) return;
    if (caseDraftSetters[field](caseDraft, value)) renderSoft();
  });
  for (const [kind, member] of [['search-timeline', 'qTimeline'], ['search-update-candidates', 'qUpdate']]) {
    registerInputKind(kind, (_field, value) => {
      UiState[member] = value;
      renderSoft();
    });
  }

  registerDraftSync(() => syncCaseDraft(caseDraft));
  syncCaseDraft(caseDraft);
  if (!stepDraft.ts) stepDraft.ts = toLocalInput(nowIso());
}

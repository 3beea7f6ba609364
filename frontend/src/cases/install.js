// Plugs the case area into the shell: its UiState members, actions, the
// timeline detail and add-records dialogs, the cases tab, the input kinds of
// the case and step forms, the add-records filters and the two searches, and
// the opened case that a newly sealed record joins.

import {
  shellContext, declareUiState, onHook, registerActions, registerDialog, registerPagePlace, registerTabView,
  registerInputKind, registerRenderHook,
} from '../shell/ui.js';
import { nowIso, textOr, toLocalInput } from '../core/util.js';
import { applyCaseDraftField, builderActions, syncCaseDraft } from './builder.js';
import { caseActions } from './caseactions.js';
import { detailActions, timelineDetailDialog } from './detail.js';
import {
  addRecordsActions, caseUpdateDialog, joinOpenCase, resetCaseUpdate, watchUpdateList,
} from './addrecords.js';
import { casesTab } from './workspace.js';
import { registerDraftSync } from '../shell/draftsync.js';

const { ui, getState, drafts } = shellContext;

export const caseUiState = () => ({
  caseTab: 'create',
  caseCreateOpen: false,
  updFilterActor: '',
  updFilterPlace: '',
  updFilterKeyword: '',
  updFilterActorDraft: '',
  updFilterPlaceDraft: '',
  updFilterKeywordDraft: '',
  updatePickIds: [],
  qUpdate: '',
  qTimeline: '',
  viewTimelineItem: null,
  updateCaseId: null,
  updateCandidates: null,
  updateCandidatesForCaseId: null,
  updateCandidatesLoading: false,
});

const FILTER_DRAFTS = { actor: 'updFilterActorDraft', place: 'updFilterPlaceDraft', keyword: 'updFilterKeywordDraft' };

const search = (member) => ({
  apply: (_field, value) => {
    shellContext.update((u) => { u[member] = value; }, { render: 'soft' });
  },
});

// Their input kinds: `apply(field, value, el)` and the options of
// registerInputKind.
const caseInputKinds = {
  'draft-case': {
    change: true,
    apply: (field, value) => {
      shellContext.update(() => applyCaseDraftField(drafts.case, field, value), { render: 'soft' });
    },
  },
  'draft-step': {
    change: true,
    submit: { note: 'add-step' },
    apply: (field, value) => {
      if (field === 'ts' || field === 'name' || field === 'note') drafts.step[field] = value;
    },
  },
  'draft-update-filters': {
    change: true,
    enter: 'apply-update-filters',
    apply: (field, value) => {
      if (Object.hasOwn(FILTER_DRAFTS, field)) shellContext.update((u) => { u[FILTER_DRAFTS[field]] = value; }, { render: 'none' });
    },
  },
  'toggle-update-pick': {
    change: true,
    apply: (_field, _value, el) => {
      const id = textOr(el.value).trim();
      if (!id) return;
      shellContext.update((u) => {
        const picks = Array.isArray(u.updatePickIds) ? u.updatePickIds : [];
        if (el.checked) {
          if (!picks.includes(id)) u.updatePickIds = [...picks, id];
        } else {
          u.updatePickIds = picks.filter((x) => x !== id);
        }
      }, { render: 'none' });
    },
  },
  'search-timeline': search('qTimeline'),
  'search-update-candidates': search('qUpdate'),
};

// Their entries in the shell's dialogs' table (shell/dialogs.js).
const caseDialogs = {
  timelineDetailModal: {
    build: () => timelineDetailDialog(getState(), ui),
    flag: () => Boolean(ui.viewTimelineItem),
    place: () => (ui.viewTimelineItem ? [ui.viewTimelineItem.kind, ui.viewTimelineItem.id].join('|') : ''),
    reset: () => { ui.viewTimelineItem = null; },
  },
  caseUpdateModal: {
    build: () => caseUpdateDialog(getState(), ui),
    flag: () => Boolean(ui.updateCaseId),
    place: () => textOr(ui.updateCaseId),
    reset: () => resetCaseUpdate(ui),
  },
};

let installed = false;

export function installCasesView() {
  if (installed) return;
  installed = true;
  declareUiState(caseUiState);
  const ctx = shellContext;
  onHook('record-sealed', joinOpenCase(ctx.update));

  registerActions(builderActions(ctx));
  registerActions(caseActions(ctx));
  registerActions(detailActions(ctx));
  registerActions(addRecordsActions(ctx).actions);

  for (const [id, entry] of Object.entries(caseDialogs)) registerDialog(id, entry);
  registerTabView('cases', () => casesTab(getState(), ui, drafts.case));
  registerRenderHook(() => watchUpdateList(getState, ui));
  registerPagePlace(() => ui.caseTab);
  for (const [kind, { apply, ...options }] of Object.entries(caseInputKinds)) registerInputKind(kind, apply, options);

  registerDraftSync(() => syncCaseDraft(drafts.case));
  syncCaseDraft(drafts.case);
  if (!drafts.step.ts) drafts.step.ts = toLocalInput(nowIso());
}

// The shell as the views and the page's entry use it: the page-wide state
// (the stored AppState and the unsaved UiState), the shell's own actions and
// input kinds, and its services. The render (render.js), the frame
// (frame.js), the main tabs (tabs.js), the dialogs' table (dialogs.js), the
// registries (registries.js) and the listeners (listeners.js) sit beside it.
//
// Views plug in without touching the shell:
//   registerActions({ name: async (el) => ... })   click handlers by data-action
//   registerDialog(id, { layout, build, flag, ... }) a dialog: its entry in the
//                                                    dialogs' table (dialogs.js)
//   registerTabView(tab, build)                      content of 'records' / 'cases'
//   registerInputKind(kind, (field, value, el) => …) setters of a draft form
//   registerRenderHook(fn)                           runs after every rebuild
// Handlers get the shell's services from `shellContext`.

import { saveState, setSaveFailureHandler, storedStateSnapshot } from '../core/state.js';
import { caseStatuses, defaultState } from '../core/shape.js';
import { saveFailureNotice } from '../core/storenotices.js';
import { textOr } from '../core/util.js';
import { selectedCase } from '../core/cases.js';
import { actorTypeLabel, canonicalActorType } from '../core/vocab.js';
import { openDialog, closeDialog, setElementText } from './markup.js';
import {
  showToast, showLastingToast, showUndoToast, confirmDialog, logLine, writeClipboard, noticeActions,
  showStickyToast,
} from './notices.js';
import { buildHomeFeed, buildLegalHub } from './home.js';
import { syncDrafts } from './drafts.js';
import { renderWhenIdle } from './composition.js';
import { registerActions, registerInputKind, registerTabView } from './registries.js';
import { storedTabOf } from './tabs.js';
import { afterNextFrame, readStateFrom, render } from './render.js';

export { registerActions, registerInputKind, registerRenderHook, registerTabView } from './registries.js';
export { registerDialog } from './dialogs.js';
export { afterNextFrame, render } from './render.js';
export { bindEvents, dispatchClick, applyInput } from './listeners.js';

// --- page-wide state ------------------------------------------------------------------

export let appState = defaultState();

export function getState() {
  return appState;
}

export function replaceState(next) {
  appState = next && typeof next === 'object' ? next : defaultState();
}

// A save that did not reach the store: the page goes back to what the store
// holds, so it never shows what a restart would not find. The tab stays, and
// drafts (a seal's included) stay in their forms.
export function rollBackToStoredState(failure) {
  const tab = appState.tab;
  appState = storedStateSnapshot();
  appState.tab = tab;
  render();
  showStickyToast(saveFailureNotice(failure));
  logLine('save failed', failure?.cause ?? failure);
  if (failure) failure.shown = true;
}

setSaveFailureHandler(rollBackToStoredState);

export function initialUiState() {
  return {
    caseTab: 'create',
    evidenceTab: 'write',
    caseCreateOpen: false,
    settingsOpen: false,
    recRelatedOpen: false,
    recEditRelatedOpen: false,
    recFilterActor: '',
    recFilterKeyword: '',
    recFilterActorDraft: '',
    recFilterKeywordDraft: '',
    recFilterPlace: '',
    recFilterPlaceDraft: '',
    updFilterActor: '',
    updFilterPlace: '',
    updFilterKeyword: '',
    updFilterActorDraft: '',
    updFilterPlaceDraft: '',
    updFilterKeywordDraft: '',
    updatePickIds: [],
    qUpdate: '',
    qTimeline: '',
    viewRecordId: null,
    recordEditId: null,
    recordModalTab: 'current',
    recordComposerOpen: false,
    viewTimelineItem: null,
    paperCaseId: null,
    paperHash: null,
    paperPickQuery: '',
    paperPickOpen: false,
    updateCaseId: null,
    updateCandidates: null,
    updateCandidatesForCaseId: null,
    updateCandidatesLoading: false,
    signatureModalMode: null,
    flashStepId: null,
    flashStepTimer: null,
  };
}

export const UiState = initialUiState();

// The step form's draft; no form of the page edits it yet.
export const stepDraft = { ts: '', name: '', note: '' };

const ui = UiState;

const FILTER_FIELDS = {
  'draft-record-filters': { actor: 'recFilterActorDraft', place: 'recFilterPlaceDraft', keyword: 'recFilterKeywordDraft' },
  'draft-update-filters': { actor: 'updFilterActorDraft', place: 'updFilterPlaceDraft', keyword: 'updFilterKeywordDraft' },
};
const SEARCH_FIELDS = {
  'search-paper-cases': 'paperPickQuery',
  'search-timeline': 'qTimeline',
  'search-update-candidates': 'qUpdate',
};

function setFilterDraft(kind) {
  return (field, value) => {
    const member = FILTER_FIELDS[kind][field];
    if (member) ui[member] = value;
  };
}

function setSearch(kind) {
  return (_field, value) => {
    ui[SEARCH_FIELDS[kind]] = value;
    render();
  };
}

const inputKinds = new Map([
  ['draft-step', (field, value) => {
    if (field === 'ts' || field === 'name' || field === 'note') stepDraft[field] = value;
  }],
  ['draft-record-filters', setFilterDraft('draft-record-filters')],
  ['draft-update-filters', setFilterDraft('draft-update-filters')],
  ['toggle-update-pick', (_field, _value, el) => {
    const id = textOr(el.value).trim();
    if (!id) return;
    const picks = Array.isArray(ui.updatePickIds) ? ui.updatePickIds : [];
    if (el.checked) {
      if (!picks.includes(id)) ui.updatePickIds = [...picks, id];
    } else {
      ui.updatePickIds = picks.filter((x) => x !== id);
    }
  }],
  ['search-paper-cases', setSearch('search-paper-cases')],
  ['search-timeline', setSearch('search-timeline')],
  ['search-update-candidates', setSearch('search-update-candidates')],
]);

// The case-create form's fields; each setter returns true when the form has to
// be drawn again.
export const caseDraftSetters = {
  title: (d, v) => { d.title = v; },
  query: (d, v) => { d.query = v; },
  timeFrom: (d, v) => { d.timeFrom = v; },
  timeTo: (d, v) => { d.timeTo = v; },
  maxResults: (d, v) => {
    const n = Number(v);
    d.maxResults = textOr(v).trim() === '' || !Number.isFinite(n) || n === 0 ? 80 : Math.min(400, Math.max(1, n));
  },
  sensFilterText: (d, v) => {
    d.sensFilterText = v;
    const t = textOr(v).trim();
    if (t === 'any' || t === '전체') d.sensFilter = 'any';
    else if (/^LV[1-5]$/.test(t)) d.sensFilter = t;
  },
  statusText: (d, v) => {
    d.statusText = v;
    const t = textOr(v).trim();
    if (caseStatuses.includes(t)) d.status = t;
  },
  addTypeText: (d, v) => {
    d.addType = canonicalActorType(v);
    d.addTypeText = actorTypeLabel(d.addType);
    return true;
  },
  addNameOther: (d, v) => {
    d.addNameChoice = '__OTHER__';
    d.addNameOther = v;
  },
  onlyMainActor: (d, v) => { d.onlyMainActor = v === 'true'; },
};

let caseDraftTarget = null;

// The case draft (owned by the case builder) that draft-case fields write to.
export function setCaseDraft(draft) {
  caseDraftTarget = draft && typeof draft === 'object' ? draft : null;
}

inputKinds.set('draft-case', (field, value) => {
  if (!caseDraftTarget || !Object.prototype.hasOwnProperty.call(caseDraftSetters, field)) return;
  if (caseDraftSetters[field](caseDraftTarget, value)) render();
});

// The shell's own input kinds; views register theirs at install.
for (const [kind, apply] of inputKinds) registerInputKind(kind, apply);

registerTabView('home', () => buildHomeFeed());
registerTabView('legal', () => buildLegalHub());
readStateFrom(getState, UiState);

export async function saveAndRender() {
  await saveState(appState);
  render();
}

export function requireOpenCase(message = '사건을 먼저 선택하세요') {
  const found = selectedCase(appState);
  if (!found) showToast(message);
  return found;
}

export const FLASH_STEP_MS = 1800;

export function flashStep(stepId) {
  ui.flashStepId = stepId;
  if (ui.flashStepTimer !== null) clearTimeout(ui.flashStepTimer);
  ui.flashStepTimer = setTimeout(() => {
    ui.flashStepTimer = null;
    ui.flashStepId = null;
    render();
  }, FLASH_STEP_MS);
}

// The shell's services as handlers of other modules receive them.
export const shellContext = {
  ui: UiState,
  getState,
  replaceState,
  render,
  saveAndRender,
  // A render that waits for a running input-method composition to end.
  renderSoft: () => renderWhenIdle(render),
  requireOpenCase,
  flashStep,
  showToast,
  showLastingToast,
  showStickyToast,
  showUndoToast,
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
    appState.tab = tab;
    if (tab === 'records' && !ui.evidenceTab) ui.evidenceTab = 'write';
    if (tab === 'cases' && !ui.caseTab) ui.caseTab = 'create';
    // The tab shows at once; the stored tab is written after that frame (a
    // failed write takes the page back to the stored state, on this tab).
    render();
    await afterNextFrame();
    await saveState(appState);
    logLine('tab -> ' + tab);
  },
  'switch-evidence-tab': (el) => {
    ui.evidenceTab = el?.dataset?.evidenceTab === 'list' ? 'list' : 'write';
    appState.tab = 'records';
    render();
    logLine('evidence tab ->', ui.evidenceTab);
  },
});

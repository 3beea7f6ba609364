// The render loop: the stored AppState and the unsaved UiState, the shell's
// markup, main-tab routing, re-opening flagged dialogs after every rebuild,
// and the three listeners (clicks by data-action, inputs into drafts, keys).
//
// Views plug in without touching this file:
//   registerActions({ name: async (el) => ... })   click handlers by data-action
//   registerDialog(id, build, { onClose })           one of the shell's dialogs
//   registerTabView(tab, build)                      content of 'records' / 'cases'
//   registerInputKind(kind, (field, value, el) => …) setters of a draft form
//   registerRenderHook(fn)                           runs after every rebuild
// Handlers get the shell's services from `shellContext`.

import { saveState, setSaveFailureHandler, storedStateSnapshot } from '../core/state.js';
import { saveFailureNotice } from '../core/storenotices.js';
import { escapeHtml, textOr } from '../core/util.js';
import { selectedCase } from '../core/cases.js';
import {
  markup, buildSectionTabs, datalistMarkup, openDialog, closeDialog, setElementText,
} from './markup.js';
import {
  showToast, showLastingToast, showUndoToast, confirmDialog, logLine, answerConfirm, writeClipboard,
  buildConfirmDialog, buildLogsDialog, watchToastHost, reparentToast, resumeLastingToast, noticeActions,
  showStickyToast,
} from './notices.js';
import { buildHomeFeed, buildLegalHub } from './home.js';
import { capturePlace, restorePlace, watchDialogCloses } from './place.js';
import { dialogOpenedAt } from './opened.js';
import { syncDrafts } from './drafts.js';
import { bindComposition, renderWhenIdle } from './composition.js';
import { part, beginParts, installParts } from './parts.js';
import { drawInView, watchWindowedLists } from './windowed.js';
import { watchInputModality } from './modality.js';
import { keepFocusClearOfSticky } from './focusclear.js';
import { appState, drafts, getState, replaceState, UiState } from './pagestate.js';

export { markup, buildSectionTabs, datalistMarkup, openDialog, closeDialog, setElementText };

const GENERIC_FAILURE_NOTICE = '오류 발생: 로그를 확인하세요';

const doc = () => (typeof document !== 'undefined' ? document : null);

// A save that did not reach the store: the page goes back to what the store
// holds, so it never shows what a restart would not find. The tab stays, and
// drafts (a seal's included) stay in their forms.
export function rollBackToStoredState(failure) {
  const tab = appState.tab;
  replaceState(storedStateSnapshot());
  appState.tab = tab;
  render();
  showStickyToast(saveFailureNotice(failure));
  logLine('save failed', failure?.cause ?? failure);
  if (failure) failure.shown = true;
}

setSaveFailureHandler(rollBackToStoredState);

let pendingRoute = '';
let isRendering = false;
let mountElement = null;

// --- registries -----------------------------------------------------------------------

// Keyed by action name; no prototype, so names like "constructor" find nothing.
export const actionHandlers = Object.create(null);

export function registerActions(handlers) {
  for (const [name, fn] of Object.entries(handlers || {})) {
    if (typeof fn === 'function') actionHandlers[name] = fn;
  }
}

export function handlerFor(name) {
  return Object.prototype.hasOwnProperty.call(actionHandlers, name) ? actionHandlers[name] : null;
}

// The shell's dialogs in layout order, with the flag that re-opens them after a
// render and the reset when they close in any other way than by a render.
const ui = UiState;
const DIALOGS = [
  { id: 'restoreModal' },
  { id: 'settingsModal', flagged: () => ui.settingsOpen, reset: () => { ui.settingsOpen = false; } },
  { id: 'logsModal' },
  { id: 'confirmModal' },
  { id: 'signatureModal', flagged: () => Boolean(ui.signatureModalMode), reset: () => { ui.signatureModalMode = null; } },
  { id: 'signSuccessModal' },
  { id: 'recordComposerModal', flagged: () => ui.recordComposerOpen, reset: () => { ui.recordComposerOpen = false; } },
  {
    id: 'recordModal',
    flagged: () => Boolean(ui.viewRecordId),
    reset: () => {
      ui.viewRecordId = null;
      ui.recordEditId = null;
      ui.recordModalTab = 'current';
      ui.recEditRelatedOpen = false;
    },
  },
  { id: 'timelineDetailModal', flagged: () => Boolean(ui.viewTimelineItem) },
  {
    id: 'paperModal',
    flagged: () => Boolean(ui.paperCaseId || ui.paperHash),
    reset: () => { ui.paperCaseId = null; ui.paperHash = null; },
  },
  {
    id: 'caseUpdateModal',
    flagged: () => Boolean(ui.updateCaseId),
    reset: () => {
      ui.updateCaseId = null;
      ui.updateCandidatesForCaseId = null;
      ui.updatePickIds = [];
      ui.updFilterActor = '';
      ui.updFilterPlace = '';
      ui.updFilterKeyword = '';
      ui.updFilterActorDraft = '';
      ui.updFilterPlaceDraft = '';
      ui.updFilterKeywordDraft = '';
      ui.updateCandidates = null;
      ui.updateCandidatesLoading = false;
    },
  },
];
// The settings dialog opens while the shell is installed, before the others.
const REOPEN_ORDER = [
  'settingsModal', 'recordModal', 'recordComposerModal', 'timelineDetailModal', 'paperModal',
  'caseUpdateModal', 'signatureModal',
];

const dialogBuilders = new Map([
  ['logsModal', buildLogsDialog],
  ['confirmModal', buildConfirmDialog],
]);
const dialogCloseHooks = new Map();

export function registerDialog(id, build, options = {}) {
  if (!DIALOGS.some((d) => d.id === id)) throw new Error(`unknown dialog: ${id}`);
  if (typeof build === 'function') dialogBuilders.set(id, build);
  if (typeof options.onClose === 'function') dialogCloseHooks.set(id, options.onClose);
}

// Applies the close reset of one dialog (table above plus its registered hook).
export function resetDialogState(id) {
  const entry = DIALOGS.find((d) => d.id === id);
  if (entry?.reset) entry.reset();
  const hook = dialogCloseHooks.get(id);
  if (hook) hook();
}

const tabViews = new Map([
  ['home', () => buildHomeFeed()],
  ['legal', () => buildLegalHub()],
]);

export function registerTabView(tab, build) {
  if (typeof build === 'function') tabViews.set(tab, build);
}

const renderHooks = [];

export function registerRenderHook(fn) {
  if (typeof fn === 'function' && !renderHooks.includes(fn)) renderHooks.push(fn);
}

// The input kinds in dispatch order; the first seven also take change events.
export const INPUT_KINDS = [
  'draft-record', 'draft-record-edit', 'draft-case', 'draft-step', 'draft-record-filters',
  'draft-update-filters', 'toggle-update-pick', 'search-paper-cases', 'search-timeline',
  'search-update-candidates',
];
const CHANGE_KINDS = INPUT_KINDS.slice(0, 7);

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

export function registerInputKind(kind, apply) {
  if (!INPUT_KINDS.includes(kind)) throw new Error(`unknown input kind: ${kind}`);
  if (typeof apply === 'function') inputKinds.set(kind, apply);
}

// --- routing --------------------------------------------------------------------------

const MAIN_TABS = ['home', 'records', 'cases', 'legal'];

export function routeTabOf(value) {
  const t = textOr(value).trim();
  return MAIN_TABS.includes(t) ? t : '';
}

const routeBound = new WeakSet();

export function bindRouteTabs(root) {
  if (!root || typeof root.querySelectorAll !== 'function') return;
  for (const el of root.querySelectorAll('[data-route-tab]')) {
    if (routeBound.has(el)) continue;
    routeBound.add(el);
    el.addEventListener('click', () => {
      const route = routeTabOf(el.getAttribute('data-route-tab'));
      if (route) pendingRoute = route;
    });
  }
}

// --- shell markup -----------------------------------------------------------------------

const ICON = {
  home: '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M3 10.5 12 3l9 7.5"/><path d="M5.5 9v11h13V9"/><path d="M10 20v-6h4v6"/></svg>',
  plus: '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" aria-hidden="true"><path d="M12 5v14M5 12h14"/></svg>',
  gear: '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><circle cx="12" cy="12" r="3"/><path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"/></svg>',
  doc: '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5"/><path d="M9 13h6M9 17h6"/></svg>',
  folder: '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/></svg>',
  cap: '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M2 9l10-5 10 5-10 5z"/><path d="M6 11v5c0 1.5 2.7 3 6 3s6-1.5 6-3v-5"/><path d="M22 9v6"/></svg>',
};

function routeAttrs(tab) {
  return `data-action="tab" data-tab="${tab}" data-route-tab="${tab}"`;
}

function buildSidebar(tab) {
  const onHome = tab === 'home' ? ' active' : '';
  return '<aside class="serviceSidebar" aria-label="서비스 메뉴">'
    + `<button type="button" class="serviceLogo${onHome}" ${routeAttrs('home')} aria-label="홈으로 이동"><span class="serviceLogoGlyph">H</span></button>`
    + '<div class="serviceSidebarNav">'
    + `<button type="button" class="sidebarIconBtn${onHome}" ${routeAttrs('home')} aria-label="홈"><span class="sidebarIcon">${ICON.home}</span></button>`
    + `<button type="button" class="sidebarIconBtn accent" data-action="open-record-composer" aria-label="증거 기록하기"><span class="sidebarIcon">${ICON.plus}</span></button>`
    + '</div>'
    + '<div class="serviceSidebarBottom">'
    + `<button type="button" class="sidebarIconBtn sidebarSettingsBtn${ui.settingsOpen ? ' active' : ''}" data-action="open-settings" aria-label="설정" title="설정"><span class="sidebarIcon">${ICON.gear}</span></button>`
    + '</div>'
    + '</aside>';
}

const TOP_TABS = [
  { tab: 'records', label: '증거관리', icon: ICON.doc, cls: 'topNavBtn' },
  { tab: 'cases', label: '사건', icon: ICON.folder, cls: 'topNavBtn' },
  { tab: 'legal', label: '원스톱 법률 자문', icon: ICON.cap, cls: 'topNavBtn topNavBtnLegal' },
];

function buildTopNav(tab) {
  const buttons = TOP_TABS.map((t) => {
    const current = t.tab === tab;
    return `<button type="button" class="${t.cls}${current ? ' active' : ''}" ${routeAttrs(t.tab)}${current ? ' aria-current="page"' : ''}>`
      + `<span class="topNavIcon">${t.icon}</span><span class="topNavLabel">${escapeHtml(t.label)}</span></button>`;
  });
  return `<nav class="topNav topNavShifted" aria-label="주요 메뉴">${buttons.join('')}</nav>`;
}

function tabContent(tab) {
  const view = tabViews.get(tab);
  const inner = view ? textOr(view()) : '';
  if (tab === 'home') return `<section class="serviceSection homeSection"><main class="homeMain">${part('home-feed', inner)}</main></section>`;
  if (tab === 'records') return `<section class="serviceSection recordsSection"><main class="recordsMain">${inner}</main></section>`;
  if (tab === 'legal') return `<section class="serviceSection legalSection"><main class="legalMain">${part('legal-hub', inner)}</main></section>`;
  return inner;
}

const TOAST_MARKUP = '<div class="toast" id="toast" role="status" aria-live="polite">'
  + '<span class="toastMsg"></span><button type="button" class="toastAct" data-action="toast-action" hidden></button></div>';

function buildDialogs() {
  return DIALOGS.map((d) => {
    const build = dialogBuilders.get(d.id);
    const html = build ? textOr(build()) : '';
    return html ? part(`dialog-${d.id}`, html) : '';
  }).join('');
}

// The legal hub holds no control: its column takes the focus itself so that
// it can be scrolled from the keyboard.
const LEGAL_CONTENT_ATTRS = ' tabindex="0" role="region" aria-label="원스톱 법률 자문"';

// Puts a new, hidden toast element at the end of the shell's frame, in place
// of the one there was (which may lie in a dialog).
function freshToast(mount) {
  const frame = mount.querySelector('.appFrame');
  if (!frame) return;
  mount.ownerDocument.getElementById('toast')?.remove();
  const t = mount.ownerDocument.createElement('template');
  t.innerHTML = TOAST_MARKUP;
  frame.appendChild(t.content);
}

// The shell is built as keyed parts (sidebar, top bar, content, each
// dialog, and the parts of the views); parts whose markup did not change
// keep their nodes, so a dialog opening or a notice does not re-create and
// re-lay out the lists behind it.
export function renderApp() {
  const mount = mountElement;
  if (!mount) return;
  const tab = routeTabOf(pendingRoute) || routeTabOf(appState.tab) || 'home';
  appState.tab = tab;
  pendingRoute = '';
  beginParts();
  const content = tabContent(tab);
  const shell = part('shell', '<div class="container mobileRefined iphonePremium fluidDesktopShell"><div class="appFrame">'
    + part('sidebar', buildSidebar(tab))
    + '<div class="serviceMain">'
    + part('topbar', `<header class="topbar"><div class="topbarInner topbarCompact">${buildTopNav(tab)}</div></header>`)
    + part('content', `<div class="serviceContent"${tab === 'legal' ? LEGAL_CONTENT_ATTRS : ''}>${content}</div>`)
    + '</div>'
    + buildDialogs()
    + '</div></div>');
  installParts(mount, shell);
  freshToast(mount);
  bindRouteTabs(mount);
  if (ui.settingsOpen) openDialog('settingsModal');
  watchToastHost();
  reparentToast();
  resumeLastingToast();
}

function captureDetailsState() {
  const d = doc();
  const composer = d?.getElementById('recordRelatedDetails');
  if (composer) ui.recRelatedOpen = Boolean(composer.open);
  const amend = d?.getElementById('recordEditRelatedDetails');
  if (amend) ui.recEditRelatedOpen = Boolean(amend.open);
}

// After a render only the flagged dialogs are open, stacked in REOPEN_ORDER.
// A dialog whose nodes were kept may still be open: it stays so while it
// lies in that order below every dialog opened after it; otherwise it opens
// again on top.
function reopenFlaggedDialogs() {
  const d = doc();
  const flagged = (id) => Boolean(DIALOGS.find((x) => x.id === id)?.flagged?.());
  for (const entry of DIALOGS) {
    const el = d?.getElementById(entry.id);
    if (el?.open && !flagged(entry.id)) el.close();
  }
  let below = 0;
  let inOrder = true;
  for (const id of REOPEN_ORDER) {
    if (!flagged(id)) continue;
    const el = d?.getElementById(id);
    if (inOrder && el?.open && dialogOpenedAt(el) > below) {
      below = dialogOpenedAt(el);
      continue;
    }
    inOrder = false;
    if (el?.open) el.close();
    openDialog(id);
  }
}

// What each scrolled area shows: where it changes, the area starts at the top.
function placeViews() {
  const item = ui.viewTimelineItem;
  return {
    page: [appState.tab, ui.caseTab, appState.selectedCaseId].join('|'),
    recordModal: [ui.viewRecordId, ui.recordModalTab].join('|'),
    timelineDetailModal: item ? [item.kind, item.id].join('|') : '',
    paperModal: textOr(ui.paperCaseId),
    caseUpdateModal: textOr(ui.updateCaseId),
  };
}

export function render() {
  const place = capturePlace(mountElement);
  captureDetailsState();
  isRendering = true;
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
    setTimeout(() => { isRendering = false; }, 0);
  }
  // With the scrolled areas back where they were, the long lists draw what
  // is in view.
  watchWindowedLists(doc());
  drawInView(doc());
}

// Settles once the frame after this moment has been drawn.
export function afterNextFrame() {
  return new Promise((resolve) => {
    const raf = globalThis.requestAnimationFrame;
    if (typeof raf === 'function') raf(() => setTimeout(resolve, 0));
    else setTimeout(resolve, 0);
  });
}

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
  drafts,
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
    const t = el?.dataset?.tab;
    const tab = t === 'cases' ? 'cases' : t === 'home' ? 'home' : 'records';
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

// --- listeners ------------------------------------------------------------------------

export async function dispatchClick(target) {
  const el = target && typeof target.closest === 'function' ? target.closest('[data-action]') : null;
  if (!el) return;
  const handler = handlerFor(el.getAttribute('data-action'));
  if (!handler) return;
  try {
    await handler(el);
  } catch (err) {
    // A failed save has told the user already.
    if (!err?.shown) showToast(GENERIC_FAILURE_NOTICE);
    logLine('ERROR', err);
  }
}

function inputKindOf(target, kinds) {
  const el = target && typeof target.closest === 'function' ? target.closest('[data-action]') : null;
  if (!el) return null;
  const kind = el.getAttribute('data-action');
  return kinds.includes(kind) ? el : null;
}

export function applyInput(el) {
  const kind = el?.getAttribute?.('data-action');
  const field = el?.getAttribute?.('data-field');
  if (!kind || !field) return;
  const apply = inputKinds.get(kind);
  if (!apply) return;
  const value = el.type === 'checkbox' ? (el.checked ? 'true' : 'false') : textOr(el.value);
  apply(field, value, el);
}

function safeApplyInput(el) {
  try {
    applyInput(el);
  } catch (err) {
    showToast(GENERIC_FAILURE_NOTICE);
    logLine('ERROR', err);
  }
}

function onDialogClose(ev) {
  if (isRendering) return;
  const el = ev.target;
  if (!el || el.tagName !== 'DIALOG' || !el.id) return;
  resetDialogState(el.id);
}

function dialogOpen(id) {
  const el = doc()?.getElementById(id);
  return Boolean(el && el.open);
}

function firstAction(name) {
  return Array.from(doc()?.querySelectorAll('[data-action]') || [])
    .find((x) => x.getAttribute('data-action') === name) || null;
}

function fieldKind(target) {
  const el = target && typeof target.closest === 'function' ? target.closest('[data-action]') : null;
  return el ? { kind: el.getAttribute('data-action'), field: el.getAttribute('data-field') } : { kind: '', field: '' };
}

// Closes a dialog after applying its reset; the reset runs here, before the
// close event, which a render in the same turn would otherwise swallow.
function escapeClose(id, thenRender) {
  resetDialogState(id);
  closeDialog(id);
  if (thenRender) render();
}

export function onKeyDown(ev) {
  const d = doc();
  if (!d) return;
  const target = ev.target;
  const key = ev.key;
  const mods = ev.ctrlKey || ev.metaKey || ev.shiftKey || ev.altKey;

  if ((key === 'Enter' || key === ' ') && d.activeElement && d.activeElement.id === 'restoreDropZone') {
    ev.preventDefault();
    d.getElementById('restoreFile')?.click();
    return;
  }
  if (key === 'Enter' && !mods) {
    const { kind } = fieldKind(target);
    const apply = kind === 'draft-record-filters' ? 'apply-record-filters'
      : kind === 'draft-update-filters' ? 'apply-update-filters' : '';
    if (apply) {
      ev.preventDefault();
      firstAction(apply)?.click();
      return;
    }
  }
  if (key === 'Enter' && (ev.ctrlKey || ev.metaKey)) {
    const { kind, field } = fieldKind(target);
    const submit = kind === 'draft-record' && field === 'summary' ? 'save-record'
      : kind === 'draft-record-edit' && field === 'summary' ? 'save-record-amend'
        : kind === 'draft-step' && field === 'note' ? 'add-step' : '';
    if (submit) {
      ev.preventDefault();
      firstAction(submit)?.click();
      return;
    }
  }
  if (key !== 'Escape') return;
  if (dialogOpen('confirmModal')) {
    ev.preventDefault();
    answerConfirm(false);
    return;
  }
  if (dialogOpen('signatureModal')) {
    ev.preventDefault();
    escapeClose('signatureModal', false);
    return;
  }
  if (dialogOpen('signSuccessModal')) {
    ev.preventDefault();
    closeDialog('signSuccessModal');
    return;
  }
  closeDialog('restoreModal');
  closeDialog('logsModal');
  if (dialogOpen('settingsModal')) {
    ev.preventDefault();
    escapeClose('settingsModal', false);
    return;
  }
  if (dialogOpen('recordComposerModal')) {
    ev.preventDefault();
    escapeClose('recordComposerModal', true);
    return;
  }
  if (dialogOpen('recordModal')) {
    ev.preventDefault();
    escapeClose('recordModal', true);
    return;
  }
  if (dialogOpen('timelineDetailModal')) {
    ev.preventDefault();
    ui.viewTimelineItem = null;
    escapeClose('timelineDetailModal', true);
    return;
  }
  if (dialogOpen('caseUpdateModal')) {
    ev.preventDefault();
    escapeClose('caseUpdateModal', true);
  }
}

let eventsBound = false;

// Installs the listeners once; `mount` is the element the shell is drawn into.
export function bindEvents(mount) {
  if (eventsBound) return;
  if (mount) mountElement = mount;
  const d = doc();
  if (!d) return;
  eventsBound = true;
  bindComposition(d);
  d.addEventListener('click', (ev) => { dispatchClick(ev.target); });
  d.addEventListener('input', (ev) => {
    const el = inputKindOf(ev.target, INPUT_KINDS);
    if (el) safeApplyInput(el);
  });
  d.addEventListener('change', (ev) => {
    const el = inputKindOf(ev.target, CHANGE_KINDS);
    if (el) safeApplyInput(el);
  });
  d.addEventListener('close', onDialogClose, true);
  watchDialogCloses(() => mountElement);
  watchInputModality(d);
  keepFocusClearOfSticky(d);
  window.addEventListener('keydown', (ev) => {
    try {
      onKeyDown(ev);
    } catch (err) {
      logLine('ERROR', err);
    }
  });
}

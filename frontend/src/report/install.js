// Plugs the case report into the shell: its UiState members, the picker's
// search field, the preview dialog and the report actions.

import {
  shellContext, declareUiState, registerActions, registerDialog, registerInputKind, registerRenderHook,
  registerScrollArea,
} from '../shell/ui.js';
import { caseById, caseEvents, caseIdsNewestFirst, caseRecords } from '../core/cases.js';
import { textOr } from '../core/util.js';
import { registerSlot } from '../shell/slots.js';
import { keepPreviewHash, previewHash } from './hash.js';
import { paperBody, paperDialogMarkup } from './preview.js';
import { paperPicker, paperPickListItems } from './picker.js';
import { isPrinting, printPaper } from './export.js';
import { drawInView, whenIdle } from '../shell/windowed.js';
import { sizeBoxes } from '../shell/boxsizes.js';

export const reportDeps = { caseRecords, caseEvents, caseIdsNewestFirst };

export const reportUiState = () => ({
  paperCaseId: null,
  paperHash: null,
  paperPickQuery: '',
  paperPickOpen: false,
});

function buildPaperDialog(state = shellContext.getState(), ui = shellContext.ui, deps = reportDeps) {
  const c = caseById(state, ui.paperCaseId);
  if (!c) return '';
  const records = deps.caseRecords(state.records, c);
  const events = deps.caseEvents(c, state.records).events;
  return paperDialogMarkup(paperBody(c, records, events, new Date(), ui.paperHash), { busy: isPrinting() });
}

function buildPaperPicker(state = shellContext.getState(), ui = shellContext.ui, deps = reportDeps) {
  return paperPicker(state, ui, deps);
}


function reportActions(ctx, deps = reportDeps) {
  // Taken once per opening and kept, with what it covers, for the preview and
  // the PDF.
  const hashOf = async (c) => {
    const { hash, cover } = await previewHash(c, deps.caseRecords(ctx.getState().records, c));
    keepPreviewHash(c.id, hash, cover);
    return hash;
  };
  // Changes.
  const openPreview = (ui, c, hash) => {
    ui.paperCaseId = c.id;
    ui.paperHash = hash;
  };
  const clearPicker = (ui) => {
    ui.paperPickOpen = false;
    ui.paperPickQuery = '';
  };
  const openPaper = async () => {
    const c = ctx.requireOpenCase();
    if (!c) return;
    const hash = await hashOf(c);
    ctx.update((ui) => openPreview(ui, c, hash));
    ctx.logLine('paper open');
  };
  return {
    'pick-paper-case': async (el) => {
      const id = String(el?.getAttribute?.('data-id') ?? '').trim();
      const c = caseById(ctx.getState(), id);
      if (!c) return;
      const hash = await hashOf(c);
      ctx.update((ui) => {
        openPreview(ui, c, hash);
        clearPicker(ui);
      });
      ctx.logLine('paper open (picker)');
    },
    'open-paper': openPaper,
    'case-created-open-paper': async () => {
      ctx.closeDialog('caseCreatedModal');
      await openPaper();
    },
    'close-paper': () => {
      ctx.update((ui) => {
        ui.paperCaseId = null;
        ui.paperHash = null;
        ctx.closeDialog('paperModal');
      });
    },
    'print-paper': () => printPaper(ctx, deps),
    'open-paper-picker': () => {
      const cases = ctx.getState().cases;
      if (!cases || Object.keys(cases).length === 0) {
        ctx.notify('먼저 사건을 만들어주세요');
        return;
      }
      ctx.update((ui, state) => {
        state.tab = 'cases';
        ui.caseTab = 'print';
        clearPicker(ui);
      }, { save: 'after-show' }).catch((err) => ctx.logLine('ERROR', err));
      ctx.logLine('paper section open');
    },
    'close-paper-picker': () => {
      ctx.update(clearPicker);
      ctx.logLine('paper picker close');
    },
    'paper-open-case-create': () => {
      ctx.update((ui, state) => {
        clearPicker(ui);
        state.tab = 'cases';
        ui.caseTab = 'create';
        ui.caseCreateOpen = false;
      }, { save: 'after-show' }).catch((err) => ctx.logLine('ERROR', err));
      ctx.logLine('case create section open (from paper picker)');
    },
  };
}

// Each keystroke filters the list at once; only the list is redrawn, so the
// field keeps what was typed, its focus, its caret and a running input-method
// composition.
function applyPaperSearch(value, doc = globalThis.document, state = shellContext.getState(), ui = shellContext.ui,
  deps = reportDeps) {
  ui.paperPickQuery = value;
  const list = doc?.querySelector?.('.paperPickList');
  if (list) {
    list.innerHTML = paperPickListItems(state, ui, deps);
    sizeBoxes(list);
    drawInView(doc);
  }
}

// The preview's entry in the shell's dialogs' table (shell/dialogs.js);
// Escape leaves it to the platform, whose close resets it.
export const paperDialog = {
  build: () => buildPaperDialog(),
  flag: () => Boolean(shellContext.ui.paperCaseId || shellContext.ui.paperHash),
  place: () => textOr(shellContext.ui.paperCaseId),
  reset: () => {
    shellContext.ui.paperCaseId = null;
    shellContext.ui.paperHash = null;
  },
};

// The preview lays out a section once it comes near the view; while the page
// is idle the sections not laid out yet are laid out ahead, one at a time, so
// a scroll meets no blank page.
let aheadQueued = false;

function drawPaperAhead(doc = globalThis.document) {
  const win = doc?.defaultView;
  if (aheadQueued || !win || !doc.querySelector('#paperModal[open] .paperSection:not(.paperDrawn)')) return;
  aheadQueued = true;
  whenIdle(win, () => {
    aheadQueued = false;
    const next = doc.querySelector('#paperModal[open] .paperSection:not(.paperDrawn)');
    if (!next) return;
    next.classList.add('paperDrawn');
    drawPaperAhead(doc);
  });
}

let installed = false;

export function installReportView() {
  if (installed) return;
  installed = true;
  declareUiState(reportUiState);
  registerActions(reportActions(shellContext));
  registerDialog('paperModal', paperDialog);
  registerSlot('casePrintPicker', (state, ui) => buildPaperPicker(state, ui));
  registerInputKind('search-paper-cases', (_field, value) => applyPaperSearch(value));
  registerRenderHook(() => drawPaperAhead());
  registerScrollArea('.paperPickList');
  registerScrollArea('.paperViewport');
}

// "PDF로 저장": the save dialog, the report hash and export_case_pdf. The PDF
// carries the hash that the open preview shows; only when the case or its
// records changed since that hash was taken is it taken again, shown in the
// preview before the PDF is written, and the notice says so.

import { callNative, saveFileDialog } from '../core/native.js';
import { EXPORT_CASE_PDF } from '../core/commands.js';
import { deepCopy, textOr } from '../core/util.js';
import { caseById } from '../core/cases.js';
import { hashCover, keepPreviewHash, previewHashCovers, reportCover } from './hash.js';
import { buildPaperPayload, proposedFileName } from './payload.js';
import { paperHashMarkup } from './preview.js';
import { refocusButton, setButtonBusy } from '../shell/busy.js';

// Puts the hash into the open preview; the whole shell is drawn again only
// when the preview is not there to take it.
function showHash(ctx, hash) {
  const cell = globalThis.document?.getElementById?.('paperHashCell');
  ctx.update((ui) => { ui.paperHash = hash; }, { render: cell ? 'none' : 'full' });
  if (cell) cell.innerHTML = paperHashMarkup(hash);
}

function failureText(err) {
  if (err && typeof err === 'object' && typeof err.message === 'string' && err.message) return err.message;
  return textOr(err);
}

// The case and its records as they stand now, copied, so that the hash and
// the payload describe the same thing even when the state moves meanwhile.
function snapshot(ctx, deps, id) {
  const state = ctx.getState();
  const caseItem = caseById(state, id);
  if (!caseItem) return null;
  return deepCopy({ caseItem, records: deps.caseRecords(state.records, caseItem) });
}

export const PDF_REHASHED_NOTICE = 'PDF 저장 완료 · 미리보기를 연 뒤 사건이 바뀌어 해시를 새로 계산했어요. '
  + '미리보기와 PDF의 해시는 같아요.';

// The preview's hash when it still covers the case and records of `snap`;
// else a new one, shown in the open preview before anything is written.
async function hashForPaper(ctx, id, snap) {
  const shown = ctx.ui.paperCaseId === id ? ctx.ui.paperHash : null;
  const cover = reportCover(snap.caseItem, snap.records);
  if (ctx.ui.paperCaseId === id && previewHashCovers(id, shown, cover)) return { hash: shown, rehashed: false };
  const hash = await hashCover(cover);
  keepPreviewHash(id, hash, cover);
  if (ctx.ui.paperCaseId === id) showHash(ctx, hash);
  return { hash, rehashed: true };
}

// One save at a time: a second press while the first one runs (its save
// dialog, its export) does nothing, and the button shows as busy.
let printing = false;

export function isPrinting() {
  return printing;
}

function setPrintBusy(busy) {
  const d = globalThis.document;
  const btn = d?.querySelector?.('#paperModal [data-action="print-paper"]');
  if (!btn) return;
  setButtonBusy(btn, busy);
  if (!busy) refocusButton(btn, d);
}

export async function printPaper(ctx, deps) {
  const id = ctx.ui.paperCaseId;
  if (printing || !caseById(ctx.getState(), id)) return;
  printing = true;
  setPrintBusy(true);
  try {
    await savePaper(ctx, deps, id);
  } finally {
    printing = false;
    setPrintBusy(false);
  }
}

async function savePaper(ctx, deps, id) {
  const clickedAt = new Date();
  try {
    const title = ctx.getState().cases[id].title;
    const path = await saveFileDialog({
      defaultPath: proposedFileName(title),
      filters: [{ name: 'PDF', extensions: ['pdf'] }],
    });
    if (path === null || path === undefined || path === '') {
      ctx.notify('저장 취소됨');
      return;
    }
    const snap = snapshot(ctx, deps, id);
    if (!snap) throw new Error('case no longer exists');
    const { hash, rehashed } = await hashForPaper(ctx, id, snap);
    const paper = buildPaperPayload(snap.caseItem, snap.records, clickedAt, hash);
    const written = await callNative(EXPORT_CASE_PDF, { args: { paper, fileName: textOr(path) } });
    if (rehashed) ctx.notify(PDF_REHASHED_NOTICE, 'lasting');
    else ctx.notify('PDF 저장 완료');
    ctx.logLine('paper pdf exported', written, rehashed ? 'rehashed' : 'preview hash');
  } catch (err) {
    console.error(err);
    ctx.notify(`PDF 저장 실패: ${failureText(err)}`);
  }
}

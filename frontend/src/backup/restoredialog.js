// The restore dialog: its markup, the chosen file (from the hidden file field
// or a drop on the drop zone) read as UTF-8 text, and its open, pick and close
// actions. The chosen file's text and name stay for the page's life.

import { escapeHtml, textOr } from '../core/util.js';
import { markup, setElementText } from '../shell/markup.js';

const chosen = { text: null, name: '' };

export function restoreFileText() {
  return chosen.text;
}

export function restoreFileName() {
  return chosen.name;
}

// For tests: forget the chosen file.
export function forgetRestoreFile() {
  chosen.text = null;
  chosen.name = '';
}

const NO_FILE = '선택된 파일 없음';
const fileLine = () => (chosen.name ? `선택됨: ${chosen.name}` : NO_FILE);

export function renderRestoreDialog() {
  const head = markup.modalHead('복구', '백업 파일(JSON)을 선택해 복구하세요. (현재 데이터 덮어씀)',
    markup.btn('닫기', 'close-restore'));
  const body = '<div class="field"><label>백업 파일</label>'
    + '<div id="restoreDropZone" class="dropZone" data-action="pick-restore-file" role="button" tabindex="0">'
    + `<div>${escapeHtml('백업 파일을 클릭해서 선택하세요')}</div><small>또는 파일을 여기로 드래그&amp;드롭</small></div>`
    // The drop zone is the control; the file field behind it takes no tab stop.
    + '<input id="restoreFile" class="srOnly" type="file" accept=".json,application/json" aria-label="백업 파일" tabindex="-1">'
    + `<div id="restoreFileName" class="muted">${escapeHtml(NO_FILE)}</div>`
    + '</div>'
    + markup.btn('복구', 'do-restore', '', 'btn primary')
    + `<div class="muted">${escapeHtml('복구하면 지금 데이터는 백업 파일 내용으로 덮어써져요.')}</div>`;
  return markup.modal('restoreModal', head, body);
}

// Strict UTF-8: a file in another encoding is refused rather than read with
// its characters replaced. A byte-order mark is dropped.
async function fileText(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}

// `ctx`: showToast, logLine.
export async function readRestoreFile(file, ctx) {
  chosen.name = textOr(file?.name) || 'backup.json';
  setElementText('restoreFileName', fileLine());
  let text;
  try {
    text = await fileText(file);
  } catch {
    chosen.text = null;
    ctx.showToast('파일을 읽지 못했어요');
    ctx.logLine('restore file read error', chosen.name);
    return false;
  }
  chosen.text = text;
  setElementText('restoreFileName', fileLine());
  ctx.showToast('백업 파일 선택됨');
  ctx.logLine('restore file loaded', chosen.name);
  return true;
}

function dropZoneOf(target) {
  return target && typeof target.closest === 'function' ? target.closest('#restoreDropZone') : null;
}

// Document-wide listeners, since every render rebuilds the dialog: the hidden
// file field's change, and dragging over and dropping on the drop zone.
export function bindRestoreFileInputs(doc, ctx) {
  doc.addEventListener('change', (ev) => {
    const input = ev.target;
    if (!input || input.id !== 'restoreFile') return;
    const file = input.files && input.files[0];
    if (!file) return;
    readRestoreFile(file, ctx).finally(() => {
      // The same file can be chosen again after it changed on disk.
      try {
        input.value = '';
      } catch {
        // some platforms refuse to clear a file field
      }
    });
  });
  const over = (ev) => {
    const zone = dropZoneOf(ev.target);
    if (!zone) return;
    ev.preventDefault();
    zone.classList.add('isDrag');
  };
  doc.addEventListener('dragenter', over);
  doc.addEventListener('dragover', over);
  doc.addEventListener('dragleave', (ev) => {
    const zone = dropZoneOf(ev.target);
    if (zone && !zone.contains(ev.relatedTarget)) zone.classList.remove('isDrag');
  });
  doc.addEventListener('drop', (ev) => {
    const zone = dropZoneOf(ev.target);
    if (!zone) return;
    ev.preventDefault();
    zone.classList.remove('isDrag');
    const file = ev.dataTransfer && ev.dataTransfer.files && ev.dataTransfer.files[0];
    if (file) readRestoreFile(file, ctx);
  });
}

// `ctx`: ui, openDialog, closeDialog, logLine.
export function restoreDialogActions(ctx) {
  return {
    'open-restore': () => {
      ctx.ui.settingsOpen = false;
      ctx.closeDialog('settingsModal');
      ctx.openDialog('restoreModal');
      setElementText('restoreFileName', fileLine());
      ctx.logLine('restore modal open');
    },
    'pick-restore-file': () => {
      globalThis.document?.getElementById('restoreFile')?.click();
    },
    'close-restore': () => {
      ctx.closeDialog('restoreModal');
    },
  };
}

// The restore dialog: its markup, the chosen file (from the hidden file field
// or a drop on the drop zone) read as UTF-8 text, and its open, pick and close
// actions. The chosen file's bytes and name stay for the page's life: the
// bytes as a Blob, which the web engine keeps outside the page's script heap,
// read again as text only while a restore runs.

import { escapeHtml, textOr } from '../core/util.js';
import { markup, setElementText } from '../shell/markup.js';
import { BUSY_ATTRS, refocusButton, setButtonBusy } from '../shell/busy.js';
import { closeStickyToast } from '../shell/notices.js';
import limits from '../../../config/limits.json';

const chosen = { bytes: null, name: '' };
// A restore is under way: its button shows so, in every drawing of the dialog.
let busy = false;

// The largest file a restore reads: the program's own backup of 20,000
// records is about 74 MB. The host hands over dropped files up to the same
// size, read from the same file.
export const MAX_RESTORE_FILE_BYTES = limits.maxRestoreFileBytes;

// "612.4 MB", "500 MB", "1.3 GB": decimal units, at most one decimal (whole
// KB, rounded up), rounded to the nearest, or with `round` Math.ceil or
// Math.floor. The too-large notice rounds the file's size up and the limit
// down, so that a file over the limit never reads as the limit itself.
export function fileSizeText(bytes, { round = Math.round } = {}) {
  const n = Math.max(0, Number(bytes) || 0);
  // In tenths of the unit: a whole number of bytes divided by a power of ten
  // is exact when it is a whole number of tenths.
  const [tenths, unit] = n >= 1e9 ? [round(n / 1e8), 'GB'] : n >= 1e6 ? [round(n / 1e5), 'MB']
    : [Math.ceil(n / 1e3) * 10, 'KB'];
  return `${(tenths / 10).toFixed(1).replace(/\.0$/, '')} ${unit}`;
}

export function fileTooLargeNotice(bytes) {
  return `백업 파일이 너무 커서 읽지 않았어요 (${fileSizeText(bytes, { round: Math.ceil })}) · `
    + `${fileSizeText(MAX_RESTORE_FILE_BYTES, { round: Math.floor })}까지의 파일로 복구할 수 있어요`;
}

// A dropped item the host hands over only by name, since it is no file to
// read (a folder, a pipe, a device): its stand-in's type says what it is.
function isNotAFile(file) {
  return String(file?.type || '').startsWith('inode/');
}

function notAFileNotice() {
  return '읽을 수 있는 파일이 아니라서 읽지 않았어요 (폴더, 파이프, 장치 등) · '
    + '디스크에 저장된 백업 파일로 복구할 수 있어요';
}

// The chosen file's text, read again from its kept bytes (a part at a time,
// with `pause` between parts); null when no file was read.
export async function restoreFileText(pause) {
  if (!chosen.bytes) return null;
  const buffer = await chosen.bytes.arrayBuffer();
  return pause ? strictUtf8InParts(buffer, pause) : strictUtf8(buffer);
}

export function restoreFileName() {
  return chosen.name;
}

// For tests: forget the chosen file.
export function forgetRestoreFile() {
  chosen.bytes = null;
  chosen.name = '';
}

// The last refused restore's notice: it stays until closed, or until another
// file is chosen or another restore starts.
let refusalShown = null;

// `ctx`: notify.
export function showRefusal(ctx, text) {
  refusalShown = text;
  ctx.notify(text, 'sticky');
}

export function putAwayRefusal() {
  if (refusalShown === null) return;
  closeStickyToast(refusalShown);
  refusalShown = null;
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
    + markup.btn('복구', 'do-restore', busy ? BUSY_ATTRS : '', 'btn primary')
    + `<div class="muted">${escapeHtml('복구하면 지금 데이터는 백업 파일 내용으로 덮어써져요.')}</div>`;
  return markup.modal('restoreModal', head, body);
}

// The restore button while a restore runs: busy, and pressed again in vain.
export function setRestoreBusy(on) {
  busy = Boolean(on);
  const d = globalThis.document;
  const btn = d?.querySelector?.('#restoreModal [data-action="do-restore"]');
  if (!btn) return;
  const hadFocus = d.activeElement === btn;
  setButtonBusy(btn, busy);
  if (busy) {
    // A disabled button loses the focus: it stays in the dialog.
    const dialog = btn.closest('dialog');
    if (hadFocus && dialog) {
      if (!dialog.hasAttribute('tabindex')) dialog.setAttribute('tabindex', '-1');
      dialog.focus({ preventScroll: true });
    }
    return;
  }
  const dialog = btn.closest('dialog');
  if (dialog?.open) refocusButton(btn, d, dialog);
}

// Strict UTF-8: a file in another encoding is refused rather than read with
// its characters replaced. A byte-order mark is dropped.
function strictUtf8(buffer) {
  return new TextDecoder('utf-8', { fatal: true }).decode(new Uint8Array(buffer));
}

// strictUtf8's check without the whole text: decoded a part at a time.
const CHECK_PART_BYTES = 1 << 20;

async function strictUtf8InParts(buffer, pause) {
  const decoder = new TextDecoder('utf-8', { fatal: true });
  const all = new Uint8Array(buffer);
  const parts = [];
  for (let at = 0; at < all.length; at += CHECK_PART_BYTES) {
    parts.push(decoder.decode(all.subarray(at, at + CHECK_PART_BYTES), { stream: true }));
    await pause();
  }
  parts.push(decoder.decode());
  return parts.join('');
}
function checkUtf8(buffer) {
  const decoder = new TextDecoder('utf-8', { fatal: true });
  const all = new Uint8Array(buffer);
  for (let at = 0; at < all.length; at += CHECK_PART_BYTES) {
    decoder.decode(all.subarray(at, at + CHECK_PART_BYTES), { stream: true });
  }
  decoder.decode();
}

// `ctx`: notify, logLine.
export async function readRestoreFile(file, ctx) {
  putAwayRefusal();
  chosen.name = textOr(file?.name) || 'backup.json';
  setElementText('restoreFileName', fileLine());
  if (isNotAFile(file)) {
    chosen.bytes = null;
    ctx.notify(notAFileNotice(), 'sticky');
    ctx.logLine('restore file not a file', chosen.name, file.type);
    return false;
  }
  const size = Number(file?.size) || 0;
  if (size > MAX_RESTORE_FILE_BYTES) {
    chosen.bytes = null;
    ctx.notify(fileTooLargeNotice(size), 'sticky');
    ctx.logLine('restore file too large', chosen.name, size);
    return false;
  }
  let bytes;
  try {
    const buffer = await file.arrayBuffer();
    // Checked now, so that a file that is not UTF-8 is said at once.
    checkUtf8(buffer);
    bytes = new Blob([buffer], { type: 'application/json' });
  } catch {
    chosen.bytes = null;
    ctx.notify('파일을 읽지 못했어요');
    ctx.logLine('restore file read error', chosen.name);
    return false;
  }
  chosen.bytes = bytes;
  setElementText('restoreFileName', fileLine());
  ctx.notify('백업 파일 선택됨');
  ctx.logLine('restore file loaded', chosen.name);
  return true;
}

function dropZoneOf(target) {
  return target && typeof target.closest === 'function' ? target.closest('#restoreDropZone') : null;
}

// Document-wide listeners, since every render rebuilds the dialog: Enter or
// Space on the drop zone, the hidden file field's change, and dragging over
// and dropping on the drop zone.
export function bindRestoreFileInputs(doc, ctx) {
  doc.addEventListener('keydown', (ev) => {
    if ((ev.key === 'Enter' || ev.key === ' ') && doc.activeElement?.id === 'restoreDropZone') {
      ev.preventDefault();
      doc.getElementById('restoreFile')?.click();
    }
  });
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

// `ctx`: ui, update, openDialog, closeDialog, logLine.
export function restoreDialogActions(ctx) {
  return {
    'open-restore': () => {
      ctx.update((ui) => {
        ui.settingsOpen = false;
        ctx.closeDialog('settingsModal');
      }, { render: 'none' });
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

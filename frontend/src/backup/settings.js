// The settings dialog: backup, restore and delete, and its open and close
// actions.

import { escapeHtml } from '../core/util.js';
import { markup } from '../shell/markup.js';
import { BUSY_ATTRS } from '../shell/busy.js';
import { unmarkSidebarControl } from '../shell/frame.js';
import { isBackingUp } from './backupfile.js';

const ACTIONS = [
  { title: '백업', line: '현재 데이터를 JSON 파일로 저장합니다.', action: 'backup', cls: 'settingsAction' },
  { title: '복구', line: '백업 파일로 현재 데이터를 덮어씁니다.', action: 'open-restore', cls: 'settingsAction' },
  { title: '삭제', line: '모든 증거와 사건 데이터를 삭제합니다.', action: 'wipe', cls: 'settingsAction danger' },
];

export function renderSettingsDialog() {
  const head = markup.modalHead('설정', '백업, 복구, 삭제를 여기에서 관리합니다.', markup.btn('닫기', 'close-settings'));
  const busy = isBackingUp();
  const buttons = ACTIONS.map((a) => markup.btn(
    `<div class="settingsActionTitle">${escapeHtml(a.title)}</div><div class="muted">${escapeHtml(a.line)}</div>`,
    a.action, busy && a.action === 'backup' ? BUSY_ATTRS : '', a.cls,
  )).join('');
  const body = `<div class="settingsGrid">${buttons}</div>`
    + `<div class="muted">${escapeHtml('복구와 삭제는 되돌리기 전에 현재 데이터를 꼭 백업해 두는 편이 안전합니다.')}</div>`;
  return markup.modal('settingsModal', head, body);
}

// The sidebar's settings button, which shows the dialog's state; a close
// without a render takes the mark off it at once.
export const settingsControl = {
  place: 'bottom', action: 'open-settings', label: '설정', title: '설정', icon: 'gear', cls: 'sidebarSettingsBtn',
};

export function unmarkSettingsButton() {
  unmarkSidebarControl(settingsControl.action);
}

// `ctx`: ui, update, closeDialog, logLine.
export function settingsActions(ctx) {
  return {
    'open-settings': () => {
      ctx.update((ui) => { ui.settingsOpen = true; });
      ctx.logLine('settings modal open');
    },
    'close-settings': () => {
      ctx.update((ui) => {
        ui.settingsOpen = false;
        ctx.closeDialog('settingsModal');
        unmarkSettingsButton();
      }, { render: 'none' });
      ctx.logLine('settings modal close');
    },
  };
}

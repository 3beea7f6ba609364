// @vitest-environment happy-dom
// The settings and restore dialogs' markup: texts, classes, actions and the
// restore dialog's file field and drop zone.
import { expect, test } from 'vitest';
import { renderSettingsDialog } from '../../src/backup/settings.js';
import { renderRestoreDialog } from '../../src/backup/restoredialog.js';

const dom = (html) => {
  const host = document.createElement('div');
  host.innerHTML = html;
  return host.firstElementChild;
};
const parts = (el) => Array.from(el.querySelectorAll('.h2, .modalHead .muted, [data-action]'))
  .map((e) => [e.className, e.getAttribute('data-action'), e.textContent]);

test('settings dialog', () => {
  const d = dom(renderSettingsDialog());
  expect([d.tagName, d.id, d.className]).toEqual(['DIALOG', 'settingsModal', 'modal']);
  expect(parts(d)).toEqual([
    ['h2', null, '설정'],
    ['muted', null, '백업, 복구, 삭제를 여기에서 관리합니다.'],
    ['btn', 'close-settings', '닫기'],
    ['settingsAction', 'backup', '백업현재 데이터를 JSON 파일로 저장합니다.'],
    ['settingsAction', 'open-restore', '복구백업 파일로 현재 데이터를 덮어씁니다.'],
    ['settingsAction danger', 'wipe', '삭제모든 증거와 사건 데이터를 삭제합니다.'],
  ]);
  expect(Array.from(d.querySelectorAll('.settingsGrid > .settingsAction .settingsActionTitle')).map((e) => e.textContent))
    .toEqual(['백업', '복구', '삭제']);
  expect(d.lastElementChild.className).toBe('muted');
  expect(d.lastElementChild.textContent).toBe('복구와 삭제는 되돌리기 전에 현재 데이터를 꼭 백업해 두는 편이 안전합니다.');
});

test('restore dialog', () => {
  const d = dom(renderRestoreDialog());
  expect([d.tagName, d.id]).toEqual(['DIALOG', 'restoreModal']);
  expect(parts(d)).toEqual([
    ['h2', null, '복구'],
    ['muted', null, '백업 파일(JSON)을 선택해 복구하세요. (현재 데이터 덮어씀)'],
    ['btn', 'close-restore', '닫기'],
    ['dropZone', 'pick-restore-file', '백업 파일을 클릭해서 선택하세요또는 파일을 여기로 드래그&드롭'],
    ['btn primary', 'do-restore', '복구'],
  ]);
  const zone = d.querySelector('.field #restoreDropZone');
  expect([zone.getAttribute('role'), zone.tabIndex, zone.querySelector('small').textContent]).toEqual(['button', 0, '또는 파일을 여기로 드래그&드롭']);
  expect(d.querySelector('.field > label').textContent).toBe('백업 파일');
  const input = d.querySelector('.field input#restoreFile');
  expect([input.type, input.className, input.accept]).toEqual(['file', 'srOnly', '.json,application/json']);
  expect(d.querySelector('#restoreFileName.muted').textContent).toBe('선택된 파일 없음');
  expect(d.lastElementChild.textContent).toBe('복구하면 지금 데이터는 백업 파일 내용으로 덮어써져요.');
});

// @vitest-environment happy-dom
// The settings and restore dialogs' markup: texts, classes, actions and the
// restore dialog's file field and drop zone; reading the chosen file.
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { renderSettingsDialog } from '../../src/backup/settings.js';
import {
  MAX_RESTORE_FILE_BYTES, fileSizeText, fileTooLargeNotice, forgetRestoreFile, readRestoreFile, renderRestoreDialog, restoreFileText,
} from '../../src/backup/restoredialog.js';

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

test.each([
  [0, '0 KB'], [1, '1 KB'], [1500, '2 KB'], [999_999, '1000 KB'], [1_000_000, '1 MB'],
  [73_600_000, '73.6 MB'], [67_108_865, '67.1 MB'], [500_000_000, '500 MB'], [600_000_000, '600 MB'],
  [1_340_000_000, '1.3 GB'],
])('a file of %d bytes is said as %s', (bytes, text) => {
  expect(fileSizeText(bytes)).toBe(text);
});

// The file's size up, the limit down: a file over the limit never shows the limit.
test.each([
  [500_000_001, '500.1 MB'], [500_099_999, '500.1 MB'], [500_100_001, '500.2 MB'], [600_000_000, '600 MB'],
  [999_999_999, '1000 MB'], [1_000_000_000, '1 GB'], [1_100_000_001, '1.2 GB'],
])('the too-large notice says a file of %d bytes is %s', (bytes, text) => {
  expect(fileTooLargeNotice(bytes)).toBe(`백업 파일이 너무 커서 읽지 않았어요 (${text}) · 500 MB까지의 파일로 복구할 수 있어요`);
});

describe('reading the chosen file', () => {
  const ctx = () => {
    const c = { showToast: vi.fn(), showStickyToast: vi.fn(), logLine: vi.fn() };
    c.notify = (text, kind) => (kind === 'sticky' ? c.showStickyToast : c.showToast)(text);
    return c;
  };
  // A file as the platform gives it, or as the host's stand-in for one it did
  // not hand over: only name, size and arrayBuffer are read.
  const fileOf = (name, size, bytes) => ({ name, size, arrayBuffer: vi.fn(async () => bytes.buffer) });
  const utf8 = (text) => new TextEncoder().encode(text);
  beforeEach(() => {
    forgetRestoreFile();
    document.body.innerHTML = renderRestoreDialog();
  });

  test('a file over the limit is not read: a notice that stays names its size and nothing is kept', async () => {
    const c = ctx();
    await readRestoreFile(fileOf('old.json', 2, utf8('{}')), c);
    const huge = fileOf('huge.json', 600_000_000, new Uint8Array());
    expect(await readRestoreFile(huge, c)).toBe(false);
    expect(huge.arrayBuffer).not.toHaveBeenCalled();
    expect(c.showStickyToast).toHaveBeenCalledWith(
      '백업 파일이 너무 커서 읽지 않았어요 (600 MB) · 500 MB까지의 파일로 복구할 수 있어요');
    expect(c.logLine).toHaveBeenLastCalledWith('restore file too large', 'huge.json', 600_000_000);
    expect(await restoreFileText()).toBe(null);
    expect(document.getElementById('restoreFileName').textContent).toBe('선택됨: huge.json');
  });

  test.each(['inode/fifo', 'inode/directory', 'inode/symlink', 'inode/chardevice'])(
    'a dropped item of type %s is not read: a notice that stays says it is no file to read', async (type) => {
      const c = ctx();
      await readRestoreFile(fileOf('old.json', 2, utf8('{}')), c);
      const item = { ...fileOf('item.json', 0, new Uint8Array()), type };
      expect(await readRestoreFile(item, c)).toBe(false);
      expect(item.arrayBuffer).not.toHaveBeenCalled();
      expect(c.showStickyToast).toHaveBeenCalledWith(
        '읽을 수 있는 파일이 아니라서 읽지 않았어요 (폴더, 파이프, 장치 등) · 디스크에 저장된 백업 파일로 복구할 수 있어요');
      expect(c.logLine).toHaveBeenLastCalledWith('restore file not a file', 'item.json', type);
      expect(await restoreFileText()).toBe(null);
      expect(document.getElementById('restoreFileName').textContent).toBe('선택됨: item.json');
    });

  test('a file at the limit is read; its text comes back from the kept bytes for each restore', async () => {
    const c = ctx();
    const text = '{"records":[],"note":"복구"}';
    expect(await readRestoreFile(fileOf('big.json', MAX_RESTORE_FILE_BYTES, utf8(text)), c)).toBe(true);
    expect(c.showToast).toHaveBeenCalledWith('백업 파일 선택됨');
    expect(c.showStickyToast).not.toHaveBeenCalled();
    expect(await restoreFileText()).toBe(text);
    expect(await restoreFileText()).toBe(text);
  });

  test('a file that is not UTF-8, or whose reading fails, keeps nothing', async () => {
    for (const file of [
      fileOf('euc-kr.json', 8, new Uint8Array([0x7b, 0x22, 0xc7, 0xd1, 0x22, 0x3a, 0x31, 0x7d])),
      { name: 'gone.json', size: 10, arrayBuffer: async () => { throw new DOMException('gone', 'NotReadableError'); } },
    ]) {
      const c = ctx();
      await readRestoreFile(fileOf('ok.json', 2, utf8('{}')), c);
      expect(await readRestoreFile(file, c)).toBe(false);
      expect(c.showToast).toHaveBeenLastCalledWith('파일을 읽지 못했어요');
      expect(await restoreFileText()).toBe(null);
    }
  });
});

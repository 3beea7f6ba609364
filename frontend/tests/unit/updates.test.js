// @vitest-environment happy-dom
// The update notice over each answer of check_and_update.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { checkForUpdate } from '../../src/shell/updates.js';

function answerWith(fn) {
  const invoke = vi.fn(fn);
  window.__HEARTHLOG_IPC__ = { invoke };
  return invoke;
}

const notice = () => document.getElementById('update-toast');
const updateNoticeText = () => document.querySelector('#update-toast .updateToastText')?.textContent ?? '';
const closeButton = () => notice().querySelector('.updateToastClose');

describe('update notice', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="app"></div>';
    window.alert = vi.fn();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete window.__HEARTHLOG_IPC__;
  });

  test('shows the check text while waiting, outside the shell', async () => {
    let resolve;
    answerWith(() => new Promise((r) => { resolve = r; }));
    const done = checkForUpdate();
    expect(updateNoticeText()).toBe('🔄 새 버전을 확인하고 다운로드 중입니다...');
    expect(notice().parentElement).toBe(document.body);
    // It stays until the answer comes, so it can be closed.
    expect(closeButton().hidden).toBe(false);
    resolve('현재 버전이 최신입니다');
    await done;
  });

  test('the newest version: the notice fades after three seconds and lets clicks through', async () => {
    const invoke = answerWith(async () => '최신 버전입니다: v1.0.43');
    await checkForUpdate();
    expect(invoke).toHaveBeenCalledWith('check_and_update', {}, undefined);
    expect(updateNoticeText()).toBe('✨ 현재 최신 버전입니다.');
    expect(closeButton().hidden).toBe(true);
    vi.advanceTimersByTime(2999);
    expect(notice().style.opacity).toBe('1');
    vi.advanceTimersByTime(1);
    expect(notice().style.opacity).toBe('0');
    expect(notice().style.pointerEvents).toBe('none');
  });

  test('an installed update stays and the message box follows half a second later', async () => {
    answerWith(async () => '업데이트 완료: v1.0.44');
    await checkForUpdate();
    expect(updateNoticeText()).toBe('✅ 업데이트 완료! 적용을 위해 앱을 재시작해주세요.');
    vi.advanceTimersByTime(499);
    expect(window.alert).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(window.alert).toHaveBeenCalledWith('새 버전 다운로드 및 교체가 완료되었습니다!\n적용을 위해 앱을 닫습니다. 다시 실행해주세요.');
    vi.advanceTimersByTime(10000);
    expect(notice().style.opacity).toBe('1');
  });

  test.each([
    ['a missing asset hides the notice at once', 'No asset found for target: x86_64-unknown-linux-gnu', null],
    ['another failure stays with its text', '업데이트 실행 오류: HttpError: no network', '❌ 업데이트 실패 원인:\n업데이트 실행 오류: HttpError: no network'],
    ['a command that is not there', 'Command check_and_update not found', '❌ 업데이트 실패 원인:\nCommand check_and_update not found'],
  ])('%s', async (_name, error, shown) => {
    answerWith(async () => { throw error; });
    await checkForUpdate();
    expect(console.error).toHaveBeenCalledWith('업데이트 에러:', error);
    if (shown === null) {
      expect(notice().style.opacity).toBe('0');
    } else {
      expect(updateNoticeText()).toBe(shown);
      vi.advanceTimersByTime(10000);
      expect(notice().style.opacity).toBe('1');
      expect(closeButton().textContent).toBe('닫기');
      expect(closeButton().hidden).toBe(false);
      // Its close button, or a click anywhere on it, puts it away.
      closeButton().click();
      expect(notice().style.opacity).toBe('0');
      expect(notice().style.pointerEvents).toBe('none');
      expect(closeButton().hidden).toBe(true);
      await checkForUpdate();
      expect(notice().style.opacity).toBe('1');
      notice().click();
      expect(notice().style.opacity).toBe('0');
    }
  });
});

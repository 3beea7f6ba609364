// The update notice: right after start-up the page asks the native side once
// for a newer release and shows the outcome in a small box of its own at the
// bottom right, outside the shell that renders rebuild.

import { callNative } from '../core/native.js';

export const UPDATE_FADE_MS = 3000;
export const UPDATE_ALERT_DELAY_MS = 500;

const NOTICE_STYLE = [
  'position:fixed', 'bottom:20px', 'right:20px', 'background:rgba(0, 0, 0, 0.9)', 'color:#fff',
  'padding:16px 20px', 'border-radius:8px', 'box-shadow:0 4px 12px rgba(0,0,0,0.3)', 'z-index:9999',
  'font-family:sans-serif', 'font-size:14px', 'line-height:1.5', 'transition:opacity 0.3s',
  'white-space:pre-wrap', 'max-width:calc(100vw - 40px)', 'overflow-wrap:anywhere',
].join(';');

let fadeTimer = null;

function noticeElement() {
  let el = document.getElementById('update-toast');
  if (!el) {
    el = document.createElement('div');
    el.id = 'update-toast';
    el.style.cssText = NOTICE_STYLE;
    // A notice that stays (a failure) covers the controls at the bottom of the
    // window; a click on it puts it away.
    el.addEventListener('click', hideUpdateNotice);
    document.body.appendChild(el);
  }
  return el;
}

export function hideUpdateNotice() {
  const el = document.getElementById('update-toast');
  if (!el) return;
  el.style.opacity = '0';
  el.style.pointerEvents = 'none';
}

export function showUpdateNotice(text, fade = false) {
  const el = noticeElement();
  el.textContent = text === null || text === undefined ? '' : String(text);
  el.style.opacity = '1';
  el.style.pointerEvents = 'auto';
  if (fadeTimer !== null) {
    clearTimeout(fadeTimer);
    fadeTimer = null;
  }
  if (fade) {
    fadeTimer = setTimeout(() => {
      fadeTimer = null;
      hideUpdateNotice();
    }, UPDATE_FADE_MS);
  }
  return el;
}

function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  try {
    return String(err);
  } catch {
    return '';
  }
}

export async function checkForUpdate() {
  showUpdateNotice('🔄 새 버전을 확인하고 다운로드 중입니다...');
  let answer;
  try {
    answer = await callNative('check_and_update');
  } catch (err) {
    console.error('업데이트 에러:', err);
    const text = errorText(err);
    if (text.includes('No asset found for target')) {
      hideUpdateNotice();
      return;
    }
    showUpdateNotice('❌ 업데이트 실패 원인:\n' + text);
    return;
  }
  if (typeof answer === 'string' && answer.includes('업데이트 완료')) {
    showUpdateNotice('✅ 업데이트 완료! 적용을 위해 앱을 재시작해주세요.');
    setTimeout(() => {
      window.alert('새 버전 다운로드 및 교체가 완료되었습니다!\n적용을 위해 앱을 닫습니다. 다시 실행해주세요.');
    }, UPDATE_ALERT_DELAY_MS);
    return;
  }
  showUpdateNotice('✨ 현재 최신 버전입니다.', true);
}

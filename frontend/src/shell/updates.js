// The update notice: right after start-up the page asks the native side once
// for a newer release and shows the outcome in a small box of its own at the
// bottom right, outside the shell that renders rebuild.
//
// It is a polite status region, as the page's own notices are. While it
// shows, the card keeps the strip at its bottom where the notice lies free
// (the root's --update-notice-room), so it covers none of the page's
// controls, for the pointer as for the focus.
//
// A notice that stays has a close button "닫기" (Escape closes it too while no
// dialog is open). Should the focused control still lie beneath it, it moves
// to the top right corner, or, where the control lies under both places, it
// fades out of the way.

import { callNative } from '../core/native.js';
import { CHECK_AND_UPDATE } from '../core/commands.js';

const UPDATE_FADE_MS = 3000;
const UPDATE_ALERT_DELAY_MS = 500;

// The corner it keeps to, and its distance from the window's edges.
const EDGE = 20;
// Space kept between the card's content and the notice.
const ROOM_GAP = 8;
const ROOM_PROPERTY = '--update-notice-room';

const NOTICE_STYLE = [
  'position:fixed', `bottom:${EDGE}px`, `right:${EDGE}px`, 'background:rgba(0, 0, 0, 0.9)', 'color:#fff',
  'padding:16px 20px', 'border-radius:8px', 'box-shadow:0 4px 12px rgba(0,0,0,0.3)', 'z-index:9999',
  'font-family:sans-serif', 'font-size:14px', 'line-height:1.5', 'transition:opacity 0.3s',
  'white-space:pre-wrap', `max-width:calc(100vw - ${2 * EDGE}px)`, 'overflow-wrap:anywhere',
  'display:flex', 'align-items:flex-start', 'gap:12px', 'box-sizing:border-box',
].join(';');

const doc = () => (typeof document !== 'undefined' ? document : null);

let fadeTimer = null;
// Whether the notice shows (fully opaque), and whether it stays until closed.
let shown = false;
let staying = false;
// The control that had the focus before the close button took it.
let focusBefore = null;

function noticeElement() {
  const d = doc();
  let el = d.getElementById('update-toast');
  if (!el) {
    el = d.createElement('div');
    el.id = 'update-toast';
    el.style.cssText = NOTICE_STYLE;
    el.setAttribute('role', 'status');
    el.setAttribute('aria-live', 'polite');
    const text = d.createElement('span');
    text.className = 'updateToastText';
    const close = d.createElement('button');
    close.type = 'button';
    close.className = 'updateToastClose';
    close.textContent = '닫기';
    close.hidden = true;
    close.addEventListener('click', (ev) => {
      ev.stopPropagation();
      closeUpdateNotice();
    });
    close.addEventListener('focus', (ev) => {
      if (ev.relatedTarget && !el.contains(ev.relatedTarget)) focusBefore = ev.relatedTarget;
    });
    el.append(text, close);
    // A click anywhere on it puts it away too.
    el.addEventListener('click', () => closeUpdateNotice());
    d.body.appendChild(el);
    watchFocusBeneath(d);
  }
  return el;
}

function hideUpdateNotice() {
  const el = doc()?.getElementById('update-toast');
  if (!el) return;
  shown = false;
  staying = false;
  el.style.opacity = '0';
  el.style.pointerEvents = 'none';
  const close = el.querySelector('.updateToastClose');
  if (close) close.hidden = true;
  keepRoom(0);
}

// The close button or Escape: the focus, when the notice held it, goes back
// to where it came from.
export function closeUpdateNotice() {
  const d = doc();
  const el = d?.getElementById('update-toast');
  const hadFocus = Boolean(el && el.contains(d.activeElement));
  hideUpdateNotice();
  if (!hadFocus) return;
  const back = focusBefore && focusBefore.isConnected && focusBefore.getClientRects().length > 0 ? focusBefore : null;
  const target = back || d.querySelector('.serviceLogo');
  target?.focus({ preventScroll: true });
}

// Whether a notice that stays is showing (what Escape closes).
export function updateNoticeStays() {
  return shown && staying;
}

function showUpdateNotice(text, fade = false) {
  const el = noticeElement();
  const span = el.querySelector('.updateToastText');
  span.textContent = text === null || text === undefined ? '' : String(text);
  shown = true;
  staying = !fade;
  el.querySelector('.updateToastClose').hidden = fade;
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
  placeClearOfFocus();
  return el;
}

// --- clear of the focus --------------------------------------------------------------

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The height of the card's bottom strip that the notice at its own place
// needs, in pixels (0 where it lies beside the card).
function roomFor(el) {
  const d = doc();
  const card = d.querySelector('.container');
  if (!card) return 0;
  const c = card.getBoundingClientRect();
  const view = d.defaultView;
  const top = view.innerHeight - EDGE - el.offsetHeight;
  const left = view.innerWidth - EDGE - el.offsetWidth;
  if (left >= c.right || top >= c.bottom) return 0;
  return Math.max(0, Math.ceil(c.bottom - top + ROOM_GAP));
}

let keptRoom = 0;

function keepRoom(px) {
  if (px === keptRoom) return;
  keptRoom = px;
  const root = doc()?.documentElement;
  if (!root) return;
  if (px > 0) root.style.setProperty(ROOM_PROPERTY, `${px}px`);
  else root.style.removeProperty(ROOM_PROPERTY);
}

// 'bottom' (its own place), 'top', or 'aside': faded while the focus lies
// under both.
function setPlace(el, next) {
  el.style.bottom = next === 'top' ? '' : `${EDGE}px`;
  el.style.top = next === 'top' ? `${EDGE}px` : '';
  el.style.opacity = next === 'aside' ? '0' : '1';
  el.style.pointerEvents = next === 'aside' ? 'none' : 'auto';
  keepRoom(next === 'bottom' ? roomFor(el) : 0);
}

// Puts the notice where it does not cover the focused control: its own
// corner when it can, else the top right corner, else out of the way.
function placeClearOfFocus() {
  const d = doc();
  const el = d?.getElementById('update-toast');
  if (!el) return;
  if (!shown) return;
  // The strip first: what the focus lies over is then laid out above it.
  keepRoom(roomFor(el));
  const focused = d.activeElement;
  const view = d.defaultView;
  let next = 'bottom';
  // An open modal dialog lies over the notice anyway.
  if (focused && focused !== d.body && focused !== d.documentElement && !el.contains(focused)
      && typeof focused.getBoundingClientRect === 'function' && !focused.closest?.('dialog[open]')) {
    const r = focused.getBoundingClientRect();
    const w = el.offsetWidth;
    const h = el.offsetHeight;
    const right = view.innerWidth - EDGE;
    const atBottom = { left: right - w, right, top: view.innerHeight - EDGE - h, bottom: view.innerHeight - EDGE };
    const atTop = { left: right - w, right, top: EDGE, bottom: EDGE + h };
    if (r.width > 0 || r.height > 0) {
      if (overlaps(r, atBottom)) next = overlaps(r, atTop) ? 'aside' : 'top';
    }
  }
  // A move is instant: only the fading is animated.
  setPlace(el, next);
}

let watching = false;

function watchFocusBeneath(d) {
  if (watching) return;
  watching = true;
  let queued = false;
  // Once the engine has scrolled the control into view (after the focus
  // event), and after scrolls and resizes.
  const later = () => {
    if (queued) return;
    queued = true;
    const raf = d.defaultView?.requestAnimationFrame;
    const run = () => {
      queued = false;
      placeClearOfFocus();
    };
    if (typeof raf === 'function') raf(run);
    else setTimeout(run, 0);
  };
  d.addEventListener('focusin', () => {
    placeClearOfFocus();
    later();
  }, true);
  d.addEventListener('focusout', later, true);
  d.addEventListener('scroll', later, true);
  d.defaultView?.addEventListener('resize', later);
}

// --- the check --------------------------------------------------------------------------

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
    answer = await callNative(CHECK_AND_UPDATE);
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

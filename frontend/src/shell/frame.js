// The shell's frame: the sidebar, the top bar with a button per main tab,
// the content column and the dialogs, and the toast at the frame's end.

import { escapeHtml } from '../core/util.js';
import { part } from './keyedparts.js';
import { TABS, tabContentMarkup } from './tabs.js';
import { sidebarControls } from './registries.js';

const ICON = {
  home: '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M3 10.5 12 3l9 7.5"/><path d="M5.5 9v11h13V9"/><path d="M10 20v-6h4v6"/></svg>',
  plus: '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" aria-hidden="true"><path d="M12 5v14M5 12h14"/></svg>',
  gear: '<svg viewBox="0 0 24 24" width="22" height="22" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><circle cx="12" cy="12" r="3"/><path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"/></svg>',
  doc: '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5"/><path d="M9 13h6M9 17h6"/></svg>',
  folder: '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/></svg>',
  cap: '<svg viewBox="0 0 24 24" width="18" height="18" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M2 9l10-5 10 5-10 5z"/><path d="M6 11v5c0 1.5 2.7 3 6 3s6-1.5 6-3v-5"/><path d="M22 9v6"/></svg>',
};

function routeAttrs(tab) {
  return `data-action="tab" data-tab="${tab}" data-route-tab="${tab}"`;
}

// The controls the views gave for one place of the sidebar.
function placedControls(place, marked) {
  return sidebarControls.filter((c) => c.place === place).map((c) => {
    const cls = `sidebarIconBtn${c.cls ? ` ${c.cls}` : ''}${marked.has(c.action) ? ' active' : ''}`;
    const title = c.title ? ` title="${escapeHtml(c.title)}"` : '';
    return `<button type="button" class="${escapeHtml(cls)}" data-action="${c.action}" aria-label="${escapeHtml(c.label)}"${title}>`
      + `<span class="sidebarIcon">${ICON[c.icon] || ''}</span></button>`;
  }).join('');
}

function buildSidebar(tab, marked) {
  const onHome = tab === 'home' ? ' active' : '';
  return '<aside class="serviceSidebar" aria-label="서비스 메뉴">'
    + `<button type="button" class="serviceLogo${onHome}" ${routeAttrs('home')} aria-label="홈으로 이동"><span class="serviceLogoGlyph">H</span></button>`
    + '<div class="serviceSidebarNav">'
    + `<button type="button" class="sidebarIconBtn${onHome}" ${routeAttrs('home')} aria-label="홈"><span class="sidebarIcon">${ICON.home}</span></button>`
    + placedControls('nav', marked)
    + '</div>'
    + `<div class="serviceSidebarBottom">${placedControls('bottom', marked)}</div>`
    + '</aside>';
}

// Takes the active mark off the sidebar control of `action` at once, for a
// dialog closed without a render.
export function unmarkSidebarControl(action, doc = globalThis.document) {
  doc?.querySelector?.(`.serviceSidebar [data-action="${action}"]`)?.classList.remove('active');
}

function buildTopNav(tab) {
  const buttons = TABS.filter((t) => t.top).map((t) => {
    const current = t.name === tab;
    return `<button type="button" class="${t.top.cls}${current ? ' active' : ''}" ${routeAttrs(t.name)}${current ? ' aria-current="page"' : ''}>`
      + `<span class="topNavIcon">${ICON[t.top.icon]}</span><span class="topNavLabel">${escapeHtml(t.top.label)}</span></button>`;
  });
  return `<nav class="topNav topNavShifted" aria-label="주요 메뉴">${buttons.join('')}</nav>`;
}

// The frame as keyed parts; `marked` holds the data-actions of the buttons a
// flagged dialog shows active, `content` is the tab's view markup, `dialogs`
// the dialogs' parts.
export function frameMarkup(tab, { marked = new Set(), content, dialogs }) {
  const column = tabContentMarkup(tab, content);
  return part('shell', '<div class="container mobileRefined iphonePremium fluidDesktopShell"><div class="appFrame">'
    + part('sidebar', buildSidebar(tab, marked))
    + '<div class="serviceMain">'
    + part('topbar', `<header class="topbar"><div class="topbarInner topbarCompact">${buildTopNav(tab)}</div></header>`)
    + part('content', `<div class="serviceContent"${column.attrs}>${column.markup}</div>`)
    + '</div>'
    + dialogs
    + '</div></div>');
}

const TOAST_MARKUP = '<div class="toast" id="toast" role="status" aria-live="polite">'
  + '<span class="toastMsg"></span><button type="button" class="toastAct" data-action="toast-action" hidden></button></div>';

// Puts a new, hidden toast element at the end of the shell's frame, in place
// of the one there was (which may lie in a dialog).
export function freshToast(mount) {
  const frame = mount.querySelector('.appFrame');
  if (!frame) return;
  mount.ownerDocument.getElementById('toast')?.remove();
  const t = mount.ownerDocument.createElement('template');
  t.innerHTML = TOAST_MARKUP;
  frame.appendChild(t.content);
}

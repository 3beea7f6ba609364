// The main tabs, one entry each:
//   name     what the route and the page's `tab` hold while it shows
//   stored   what the `tab` action writes for a button of this data-tab
//   top      its button in the top bar (label, icon name, classes)
//   wrap     the markup its view's content goes into; `contentAttrs` are
//            extra attributes of the content column
// The `tab` action writes records for a data-tab it does not know.

import { textOr } from '../core/util.js';
import { part } from './keyedparts.js';

// The legal hub holds no control: its column takes the focus itself so that
// it can be scrolled from the keyboard.
const LEGAL_CONTENT_ATTRS = ' tabindex="0" role="region" aria-label="원스톱 법률 자문"';

export const TABS = [
  {
    name: 'home',
    stored: 'home',
    wrap: (inner) => `<section class="serviceSection homeSection"><main class="homeMain">${part('home-feed', inner)}</main></section>`,
  },
  {
    name: 'records',
    stored: 'records',
    top: { label: '증거관리', icon: 'doc', cls: 'topNavBtn' },
    wrap: (inner) => `<section class="serviceSection recordsSection"><main class="recordsMain">${inner}</main></section>`,
  },
  {
    name: 'cases',
    stored: 'cases',
    top: { label: '사건', icon: 'folder', cls: 'topNavBtn' },
    wrap: (inner) => inner,
  },
  {
    name: 'legal',
    stored: 'records',
    top: { label: '원스톱 법률 자문', icon: 'cap', cls: 'topNavBtn topNavBtnLegal' },
    wrap: (inner) => `<section class="serviceSection legalSection"><main class="legalMain">${part('legal-hub', inner)}</main></section>`,
    contentAttrs: LEGAL_CONTENT_ATTRS,
  },
];

function tabNamed(name) {
  return TABS.find((t) => t.name === name) || null;
}

export function routeTabOf(value) {
  return tabNamed(textOr(value).trim())?.name || '';
}

// What the `tab` action writes for a button's data-tab.
export function storedTabOf(dataTab) {
  return tabNamed(dataTab)?.stored || 'records';
}

// The content column of a tab: its view's markup in the tab's wrapper.
export function tabContentMarkup(tab, inner) {
  const entry = tabNamed(tab);
  return { attrs: entry.contentAttrs || '', markup: entry.wrap(inner) };
}

// A route button's own click listener, bound before the page-wide one, sets
// the tab the next render shows (the legal button's `tab` action writes
// records, while the legal hub shows).
let pendingRoute = '';
const routeBound = new WeakSet();

export function bindRouteTabs(root) {
  if (!root || typeof root.querySelectorAll !== 'function') return;
  for (const el of root.querySelectorAll('[data-route-tab]')) {
    if (routeBound.has(el)) continue;
    routeBound.add(el);
    el.addEventListener('click', () => {
      const route = routeTabOf(el.getAttribute('data-route-tab'));
      if (route) pendingRoute = route;
    });
  }
}

// The tab a render shows: the route clicked last, else the page's tab, else
// home; the route is used up.
export function takeRoute(pageTab) {
  const tab = routeTabOf(pendingRoute) || routeTabOf(pageTab) || 'home';
  pendingRoute = '';
  return tab;
}

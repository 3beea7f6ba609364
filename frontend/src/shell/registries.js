// What views register with the shell: click handlers by data-action, the
// content of a main tab, the sidebar's controls, input kinds (setters of a draft form), hooks that
// run after every rebuild, the parts of the page's scroll place and the
// elements that scroll.

// Keyed by action name; no prototype, so names like "constructor" find nothing.
const actionHandlers = Object.create(null);

export function registerActions(handlers) {
  for (const [name, fn] of Object.entries(handlers || {})) {
    if (typeof fn === 'function') actionHandlers[name] = fn;
  }
}

export function handlerFor(name) {
  return Object.prototype.hasOwnProperty.call(actionHandlers, name) ? actionHandlers[name] : null;
}

const tabViews = new Map();

export function registerTabView(tab, build) {
  if (typeof build === 'function') tabViews.set(tab, build);
}

export function tabViewFor(tab) {
  return tabViews.get(tab) || null;
}

// The sidebar's controls, each a button that runs its data-action: `place`
// is 'nav' (under the home button) or 'bottom' (at the sidebar's foot),
// `icon` one of the frame's icons; within a place they show in the order
// registered. A control shows active while a flagged dialog marks its action.
const SIDEBAR_PLACES = ['nav', 'bottom'];
export const sidebarControls = [];

export function registerSidebarControl({ place, action, label, title = '', icon, cls = '' }) {
  if (!SIDEBAR_PLACES.includes(place)) throw new Error(`sidebar control in no place: ${action}`);
  if (!/^[a-z][\w-]*$/.test(action || '')) throw new Error(`sidebar control without an action: ${action}`);
  if (sidebarControls.some((c) => c.action === action)) throw new Error(`sidebar control registered twice: ${action}`);
  sidebarControls.push(Object.freeze({ place, action, label, title, icon, cls }));
}

export const renderHooks = [];

export function registerRenderHook(fn) {
  if (typeof fn === 'function' && !renderHooks.includes(fn)) renderHooks.push(fn);
}

// Input kinds by data-action, each registered once by the view whose form
// it sets: `apply(field, value, el)` takes an input event's value. Options:
//   change   it takes change events too (a select, a checkbox, a field the
//            user leaves)
//   enter    Enter (no modifier) in its fields clicks the first control with
//            this data-action
//   submit   { field: action }: Ctrl+Enter in that field clicks the first
//            control with the action
const inputKinds = new Map();

export function registerInputKind(kind, apply, { change = false, enter = '', submit = {} } = {}) {
  if (inputKinds.has(kind)) throw new Error(`input kind registered twice: ${kind}`);
  if (typeof apply === 'function') inputKinds.set(kind, { apply, change: Boolean(change), enter, submit });
}

export function enterActionFor(kind) {
  return inputKinds.get(kind)?.enter || '';
}

export function submitActionFor(kind, field) {
  const submit = inputKinds.get(kind)?.submit || {};
  return Object.hasOwn(submit, field) ? submit[field] : '';
}

export function inputKindFor(kind) {
  return inputKinds.get(kind)?.apply || null;
}

// Whether an event of `type` ('input' or 'change') goes to the kind.
export function kindTakes(kind, type) {
  const entry = inputKinds.get(kind);
  return Boolean(entry) && (type === 'input' || (type === 'change' && entry.change));
}

// What the page's scrolled area shows besides the tab and the opened case,
// one part per view: where a part changes, the area starts at the top.
export const pagePlaces = [];

export function registerPagePlace(fn) {
  if (typeof fn === 'function' && !pagePlaces.includes(fn)) pagePlaces.push(fn);
}

// Selectors of the elements that scroll on their own, beyond the shell's: a
// render brings their scroll position back.
export const scrollAreas = [];

export function registerScrollArea(selector) {
  if (typeof selector === 'string' && selector && !scrollAreas.includes(selector)) scrollAreas.push(selector);
}

// What views register with the shell: click handlers by data-action, the
// content of a main tab, input kinds (setters of a draft form) and hooks
// that run after every rebuild.

// Keyed by action name; no prototype, so names like "constructor" find nothing.
export const actionHandlers = Object.create(null);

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

export const renderHooks = [];

export function registerRenderHook(fn) {
  if (typeof fn === 'function' && !renderHooks.includes(fn)) renderHooks.push(fn);
}

// The input kinds in dispatch order; the first seven also take change events.
export const INPUT_KINDS = [
  'draft-record', 'draft-record-edit', 'draft-case', 'draft-step', 'draft-record-filters',
  'draft-update-filters', 'toggle-update-pick', 'search-paper-cases', 'search-timeline',
  'search-update-candidates',
];
export const CHANGE_KINDS = INPUT_KINDS.slice(0, 7);

const inputKinds = new Map();

export function registerInputKind(kind, apply) {
  if (!INPUT_KINDS.includes(kind)) throw new Error(`unknown input kind: ${kind}`);
  if (typeof apply === 'function') inputKinds.set(kind, apply);
}

export function inputKindFor(kind) {
  return inputKinds.get(kind) || null;
}

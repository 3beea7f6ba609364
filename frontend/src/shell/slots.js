// Places in one view's markup that another view fills: a view registers the
// builder for a named slot, the view that holds the slot draws it. A slot
// nobody filled draws nothing.

const builders = new Map();

export function registerSlot(name, build) {
  if (typeof build === 'function') builders.set(name, build);
}

export function slotMarkup(name, ...args) {
  const build = builders.get(name);
  return build ? build(...args) : '';
}

// The one door for changes to what the page shows: a handler hands its change
// to `update`, which runs it and then renders once.
//
//   update((ui, state) => { ui.viewRecordId = id; })        renders at once
//   update(change, { render: 'soft' })   renders once a running input-method
//                                        composition has ended
//   update(change, { render: 'none' })   renders nothing: the next render
//                                        shows the change
//   await update(change, { save: true }) stores the state, then renders
//
// `change` gets the UiState and the current state; a change that replaces the
// state does so through the page's setter. A change that returns `false`
// changed nothing that shows: nothing renders. A change that throws renders
// nothing and its error goes on to the caller (what it wrote before the throw
// stays). A failed save renders nothing here either: its failure handler
// takes the page back to the stored state.

const RENDERS = new Set(['full', 'soft', 'none']);

// `page` gives the UiState (`ui`), `getState`, `render`, and optionally
// `renderSoft` (else `render`) and `saveState` (needed with `save`). They are
// read at each update.
export function makeUpdate(page) {
  const draw = (how, result) => {
    if (result === false) return;
    if (how === 'full') page.render();
    else if (how === 'soft') (page.renderSoft ?? page.render)();
  };
  return function update(change, { render: how = 'full', save = false } = {}) {
    if (!RENDERS.has(how)) throw new TypeError(`unknown render kind: ${how}`);
    const result = change(page.ui, page.getState());
    if (!save) {
      draw(how, result);
      return result;
    }
    return Promise.resolve(page.saveState(page.getState())).then(() => {
      draw(how, result);
      return result;
    });
  };
}

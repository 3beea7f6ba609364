// The one door for changes to what the page shows: a handler hands its change
// to `update`, which runs it on the current state, stores the state when
// asked and then renders once.
//
//   update((ui, state) => { ui.viewRecordId = id; })        renders at once
//   update(change, { render: 'soft' })   renders once a running input-method
//                                        composition has ended
//   update(change, { render: 'none' })   renders nothing: the next render
//                                        shows the change
//   await update(change, { save: true }) stores the state, then renders
//   await update(change, { save: 'after-show' })
//                                        renders, then stores the state once
//                                        that frame has been drawn
//   await update(replacing(next, change), { save: true })
//                                        stores `next`, then makes it the
//                                        page's state, runs `change`, renders
//
// `change` gets the UiState and the current state. A change that returns
// `false` changed nothing: nothing is stored or rendered. A change that
// throws renders nothing and its error goes on to the caller (what it wrote
// before the throw stays). A failed save renders nothing more here; its promise
// rejects: the store's failure handler (makeRollBack) has already taken the
// page back to the stored state, once. A handler never undoes its change
// after a failed save.

const RENDERS = new Set(['full', 'soft', 'none']);
const SAVES = new Set([false, true, 'after-show']);

// A change that puts `next` in place of the page's state; `change`, if given,
// then runs on it as `change(ui, next, replaced)`.
class Replacement {
  constructor(next, change) {
    this.next = next;
    this.change = change;
  }
}

export function replacing(next, change = null) {
  return new Replacement(next, change);
}

// `page` gives the UiState (`ui`), `getState`, `render`, and optionally
// `renderSoft` (else `render`), `saveState` (needed with `save`),
// `replaceState` (needed with `replacing`) and `afterShow` (a promise of the
// drawn frame; else none is waited for). They are read at each update.
export function makeUpdate(page) {
  const draw = (how, result) => {
    if (result === false) return;
    if (how === 'full') page.render();
    else if (how === 'soft') (page.renderSoft ?? page.render)();
  };
  const apply = (change) => {
    if (!(change instanceof Replacement)) return change(page.ui, page.getState());
    const replaced = page.getState();
    page.replaceState(change.next);
    return change.change ? change.change(page.ui, page.getState(), replaced) : undefined;
  };
  const store = () => page.saveState(page.getState());
  return function update(change, { render: how = 'full', save = false } = {}) {
    if (!RENDERS.has(how)) throw new TypeError(`unknown render kind: ${how}`);
    if (!SAVES.has(save)) throw new TypeError(`unknown save kind: ${save}`);
    // Store first, then show: a replacement is stored before it takes the
    // state's place, so a failed save never puts it there.
    if (save === true && change instanceof Replacement) {
      return Promise.resolve(page.saveState(change.next)).then(() => {
        const result = apply(change);
        draw(how, result);
        return result;
      });
    }
    const result = apply(change);
    if (!save || result === false) {
      draw(how, result);
      return save ? Promise.resolve(result) : result;
    }
    if (save === true) {
      return Promise.resolve(store()).then(() => {
        draw(how, result);
        return result;
      });
    }
    // Show first, then store.
    draw(how, result);
    return Promise.resolve(page.afterShow?.()).then(store).then(() => result);
  };
}

// The store's failure handler: a save that did not reach the store takes the
// page back to what the store holds, so it never shows what a restart would
// not find. The tab stays, and drafts (a seal's included) stay in their
// forms. `page`: getState, replaceState, storedState, failureNotice, notify,
// logLine.
export function makeRollBack(update, page) {
  return function rollBack(failure) {
    const tab = page.getState().tab;
    update(() => {
      page.replaceState(page.storedState());
      page.getState().tab = tab;
    });
    page.notify(page.failureNotice(failure), 'sticky');
    page.logLine('save failed', failure?.cause ?? failure);
    if (failure) failure.shown = true;
  };
}

const UNDONE_NOTICE = '복구 완료';

// A notice with an undo button. `undo` is a change too: it runs through
// update on the state as it is when the button is pressed, and is stored
// first; one that finds nothing to put back returns false, and then nothing
// is stored or said. `done`: the notice shown once undone, or a function that
// runs then. `notify` shows notices (notices.js).
export function makeOfferUndo(update, notify) {
  return function offerUndo(text, undo, done = UNDONE_NOTICE) {
    notify(text, 'undo', {
      undo: async () => {
        if ((await update(undo, { save: true })) === false) return;
        if (typeof done === 'function') done();
        else notify(done);
      },
    });
  };
}

import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeUpdate } from '../../src/shell/update.js';
import { MemoryStorage } from './support.js';

function page({ save } = {}) {
  const drawn = [];
  const p = {
    ui: { a: 0, b: 0 },
    state: { tab: 'home' },
    getState: () => p.state,
    render: () => drawn.push(['full', p.ui.a, p.ui.b]),
    renderSoft: () => drawn.push(['soft', p.ui.a, p.ui.b]),
    saveState: save ?? (async () => {}),
  };
  return { p, drawn, update: makeUpdate(p) };
}

describe('update', () => {
  it.each([
    ['full', undefined, [['full', 1, 2]]],
    ['soft', { render: 'soft' }, [['soft', 1, 2]]],
    ['none', { render: 'none' }, []],
  ])('several writes, then one %s render after all of them', (_kind, how, expected) => {
    const { drawn, update, p } = page();
    const out = update((ui, state) => {
      ui.a = 1;
      ui.b = 2;
      state.tab = 'cases';
      return 'done';
    }, how);
    expect(out).toBe('done');
    expect(drawn).toEqual(expected);
    expect(p.state.tab).toBe('cases');
  });

  it('a change that returns false renders nothing; an unknown kind changes nothing', () => {
    const { drawn, update, p } = page();
    expect(update(() => false)).toBe(false);
    expect(() => update((ui) => { ui.a = 9; }, { render: 'later' })).toThrow(TypeError);
    expect(p.ui.a).toBe(0);
    expect(drawn).toEqual([]);
  });

  it('a change that throws renders nothing and its error reaches the caller', () => {
    const { drawn, update, p } = page();
    expect(() => update((ui) => {
      ui.a = 1;
      throw new Error('broken');
    })).toThrow('broken');
    expect(drawn).toEqual([]);
    expect(p.ui.a).toBe(1);
  });

  it('with save, renders only once the state is stored, and not when the save fails', async () => {
    let finish;
    const saved = [];
    const { drawn, update } = page({ save: (state) => new Promise((r) => { saved.push(state.tab); finish = r; }) });
    const done = update((ui, state) => { ui.a = 1; state.tab = 'records'; }, { save: true });
    expect(saved).toEqual(['records']);
    await Promise.resolve();
    expect(drawn).toEqual([]);
    finish();
    await done;
    expect(drawn).toEqual([['full', 1, 0]]);

    const failing = page({ save: async () => { throw new Error('disk full'); } });
    await expect(failing.update((ui) => { ui.b = 1; }, { save: true })).rejects.toThrow('disk full');
    expect(failing.drawn).toEqual([]);
  });
});

// The page's update over the real store (a storage double that can refuse
// writes) with the shell's failure handler: what each kind of change renders,
// stores and rolls back.
describe('update over the store', () => {
  async function storePage() {
    vi.resetModules();
    await import('./host_setup.js');
    const storage = new MemoryStorage();
    globalThis.localStorage = storage;
    const stateModule = await import('../../src/core/persistence.js');
    const door = await import('../../src/shell/update.js');
    const { saveFailureNotice } = await import('../../src/core/storenotices.js');
    stateModule.markStateLoaded();
    const storedCases = () => Object.keys(JSON.parse(storage.getItem('hearthlog_state_v1') || '{}').cases ?? {});
    const drawn = [];
    const sticky = [];
    let rollBacks = 0;
    let state = { v: 10, tab: 'records', selectedCaseId: null, records: [], cases: {} };
    const p = {
      ui: {},
      getState: () => state,
      replaceState: (next) => { state = next; },
      // Each render notes the cases it shows and those the store holds then.
      render: () => drawn.push([Object.keys(state.cases), storedCases()]),
      saveState: stateModule.saveState,
      afterShow: () => Promise.resolve(),
      storedState: stateModule.storedStateSnapshot,
      failureNotice: saveFailureNotice,
      notify: (t, kind) => sticky.push([kind, t]),
      logLine: () => {},
    };
    const update = door.makeUpdate(p);
    const rollBack = door.makeRollBack(update, p);
    stateModule.setSaveFailureHandler((failure) => {
      rollBacks += 1;
      rollBack(failure);
    });
    await update(() => {}, { save: true, render: 'none' });
    return { door, update, storage, drawn, sticky, storedCases, rollBacks: () => rollBacks, state: () => state };
  }

  afterEach(() => { delete globalThis.localStorage; });

  const addCase = (_ui, s) => { s.cases.C1 = { id: 'C1', title: '복도 언쟁', recordIds: [] }; };
  const C1 = ['C1'];

  it.each([
    // name, options, failing, renders [cases shown, cases stored at that render], stored after, rollbacks
    ['no save', undefined, false, [[C1, []]], [], 0],
    ['store first', { save: true }, false, [[C1, C1]], C1, 0],
    ['show first', { save: 'after-show' }, false, [[C1, []]], C1, 0],
    ['store first, failed', { save: true }, true, [[[], []]], [], 1],
    ['show first, failed', { save: 'after-show' }, true, [[C1, []], [[], []]], [], 1],
  ])('%s', async (_name, options, failing, renders, storedAfter, rollBacks) => {
    const page = await storePage();
    page.storage.failWrites = failing;
    const out = page.update(addCase, options);
    if (!options?.save) expect(out).toBeUndefined();
    else if (failing) await expect(out).rejects.toMatchObject({ name: 'SaveFailure', shown: true });
    else await expect(out).resolves.toBeUndefined();
    page.storage.failWrites = false;
    expect(page.drawn).toEqual(renders);
    expect(page.storedCases()).toEqual(storedAfter);
    expect(page.rollBacks()).toBe(rollBacks);
    expect(page.sticky).toHaveLength(rollBacks);
    // Once a save has settled, what shows is what the store holds.
    expect(Object.keys(page.state().cases)).toEqual(options?.save ? storedAfter : C1);
  });

  it('a replacement is stored before it takes the state\'s place; failed, the page keeps the stored state', async () => {
    const page = await storePage();
    const next = { v: 10, tab: 'cases', selectedCaseId: null, records: [], cases: {} };
    addCase(null, next);
    const seen = [];
    await page.update(page.door.replacing(next, (_ui, now, replaced) => seen.push([now === next, Object.keys(replaced.cases)])), { save: true });
    expect([seen, page.drawn, page.storedCases()]).toEqual([[[true, []]], [[C1, C1]], C1]);
    expect(page.state()).toBe(next);

    page.storage.failWrites = true;
    const other = { ...next, cases: {} };
    await expect(page.update(page.door.replacing(other), { save: true })).rejects.toMatchObject({ shown: true });
    expect(page.state()).not.toBe(other);
    expect([Object.keys(page.state().cases), page.drawn.length, page.rollBacks()]).toEqual([C1, 2, 1]);
  });

  it('a change that finds nothing to do stores and renders nothing; an unknown save kind changes nothing', async () => {
    const page = await storePage();
    await expect(page.update((ui, s) => { addCase(ui, s); return false; }, { save: true })).resolves.toBe(false);
    expect([page.drawn, page.storedCases()]).toEqual([[], []]);
    expect(() => page.update((ui) => { ui.touched = true; }, { save: 'later' })).toThrow(TypeError);
    expect(page.drawn).toEqual([]);
  });
});

import { describe, expect, it } from 'vitest';
import { makeUpdate } from '../../src/shell/door.js';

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

// @vitest-environment happy-dom
// What views declare to the shell (input kinds, UiState members, kept
// details) and the hooks they meet by.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { resetPageState, UiState } from '../../src/shell/pagestate.js';
import { loadShell as loadShellPage } from './shell_page.js';

let shell = null;

async function loadShell() {
  shell = await loadShellPage();
  return shell;
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('what views declare', () => {
  let ui;
  beforeEach(async () => {
    ({ ui } = await loadShell());
  });
  // The content part keeps its nodes across renders: what a test put there goes.
  afterEach(() => document.querySelector('.trialBox')?.remove());

  const trialKinds = () => {
    if (!shell.trialKinds) {
      shell.trialKinds = { 'trial-changes': vi.fn(), 'trial-typing': vi.fn() };
      ui.registerInputKind('trial-changes', shell.trialKinds['trial-changes'],
        { change: true, enter: 'trial-apply', submit: { note: 'trial-submit' } });
      ui.registerInputKind('trial-typing', shell.trialKinds['trial-typing']);
    }
    for (const fn of Object.values(shell.trialKinds)) fn.mockClear();
    return shell.trialKinds;
  };

  test.each([
    ['trial-changes', 'input', 1],
    ['trial-changes', 'change', 1],
    ['trial-typing', 'input', 1],
    ['trial-typing', 'change', 0],
  ])('an input kind %s takes a %s event %i time(s)', (kind, type, times) => {
    const kinds = trialKinds();
    document.querySelector('.serviceContent').insertAdjacentHTML('beforeend',
      `<div class="trialBox"><input id="trial" data-action="${kind}" data-field="note" value="v"></div>`);
    document.getElementById('trial').dispatchEvent(new Event(type, { bubbles: true }));
    expect(kinds[kind]).toHaveBeenCalledTimes(times);
    if (times) expect(kinds[kind]).toHaveBeenCalledWith('note', 'v', document.getElementById('trial'));
  });

  test.each([
    ['Enter in a field of a kind with an enter action', 'trial-changes', 'note', {}, 'trial-apply'],
    ['Enter in a kind without one', 'trial-typing', 'note', {}, null],
    ['Ctrl+Enter in the submitting field', 'trial-changes', 'note', { ctrlKey: true }, 'trial-submit'],
    ['Ctrl+Enter in another field', 'trial-changes', 'title', { ctrlKey: true }, null],
  ])('%s', async (_name, kind, field, mods, clicked) => {
    trialKinds();
    const seen = [];
    ui.registerActions({ 'trial-apply': () => seen.push('trial-apply'), 'trial-submit': () => seen.push('trial-submit') });
    document.querySelector('.serviceContent').insertAdjacentHTML('beforeend',
      `<div class="trialBox"><input id="trial" data-action="${kind}" data-field="${field}">`
      + '<button data-action="trial-apply"></button><button data-action="trial-submit"></button></div>');
    const ev = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...mods });
    document.getElementById('trial').dispatchEvent(ev);
    await flush();
    expect(seen).toEqual(clicked ? [clicked] : []);
    expect(ev.defaultPrevented).toBe(Boolean(clicked));
  });

  test('an input kind is registered once', () => {
    trialKinds();
    expect(() => ui.registerInputKind('trial-typing', () => {})).toThrow('trial-typing');
    expect(() => ui.registerInputKind('draft-record-filters', () => {})).toThrow('draft-record-filters');
  });

  test('a view\'s UiState members join at once; a reset gives them fresh values; a member is declared once', () => {
    const members = () => ({ trialPicks: [], trialOpen: false });
    ui.declareUiState(members);
    ui.declareUiState(members);
    expect(UiState).toMatchObject({ trialPicks: [], trialOpen: false, stateLoading: false, settingsOpen: false });
    const shown = UiState.trialPicks;
    shown.push('x');
    UiState.trialOpen = true;
    resetPageState();
    expect(UiState).toMatchObject({ trialPicks: [], trialOpen: false });
    expect(UiState.trialPicks).not.toBe(shown);
    expect(() => ui.declareUiState(() => ({ trialOpen: true }))).toThrow('trialOpen');
    expect(() => ui.declareUiState(() => ({ stateLoading: true }))).toThrow('stateLoading');
  });

  test('a dialog keeps the open state of its <details> in its member across a render', () => {
    ui.declareUiState(() => ({ trialMoreOpen: false }));
    // A stand-in for a view's dialog, in that dialog's places.
    ui.registerDialog('signSuccessModal', {
      build: () => `<dialog class="modal" id="signSuccessModal"><details id="trialMore"${UiState.trialMoreOpen ? ' open' : ''}>`
        + '<summary>더 보기</summary></details></dialog>',
      details: { trialMore: 'trialMoreOpen' },
    });
    try {
      ui.update(() => {});
      document.getElementById('trialMore').open = true;
      ui.update(() => {});
      expect(UiState.trialMoreOpen).toBe(true);
      expect(document.getElementById('trialMore').open).toBe(true);
    } finally {
      ui.registerDialog('signSuccessModal', {});
    }
  });
});

describe('hooks', () => {
  test('subscribers run in their order, each once; a failing one lets the next run and its error is thrown', async () => {
    const { emitHook, onHook } = await import('../../src/shell/hooks.js');
    const heard = [];
    const first = async ({ record }) => { heard.push(['first', record.id]); return true; };
    onHook('record-sealed', first);
    onHook('record-sealed', first);
    onHook('record-sealed', () => { heard.push(['failing']); throw new Error('subscriber broke'); });
    onHook('record-sealed', ({ record }) => { heard.push(['last', record.id]); return false; });
    await expect(emitHook('record-sealed', { record: { id: 'R1' } })).rejects.toThrow('subscriber broke');
    expect(heard).toEqual([['first', 'R1'], ['failing'], ['last', 'R1']]);
  });

  test.each([['onHook', (h) => h.onHook('record-saved', () => {})], ['emitHook', (h) => h.emitHook('record-saved', {})]])(
    '%s refuses a hook the shell does not offer', async (_name, call) => {
      const hooks = await import('../../src/shell/hooks.js');
      await expect(async () => call(hooks)).rejects.toThrow('unknown hook: record-saved');
    },
  );
});

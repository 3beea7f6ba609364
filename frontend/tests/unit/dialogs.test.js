// @vitest-environment happy-dom
// The dialogs' table as the page fills it: the markup order, the order in
// which a render re-opens flagged dialogs, and what Escape does with the
// dialogs open, all from the shell's one list; and the input kinds the views
// register.
import { beforeEach, describe, expect, test } from 'vitest';

document.body.innerHTML = '<div id="app"></div>';
const ui = await import('../../src/shell/ui.js');
const dialogs = await import('../../src/shell/dialogs.js');
const order = await import('../../src/shell/dialogorder.js');
const { confirmDialog } = await import('../../src/shell/notices.js');
const { openDialog } = await import('../../src/shell/markup.js');
const { resetPageState, UiState } = await import('../../src/shell/pagestate.js');
(await import('../../src/records/install.js')).installRecordsView();
(await import('../../src/report/install.js')).installReportView();
(await import('../../src/backup/install.js')).installBackupView();
(await import('../../src/cases/install.js')).installCasesView();
ui.bindEvents(document.getElementById('app'));

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('the order of the dialogs', () => {
  test.each([
    ['markup', () => dialogs.dialogsInLayout().map((d) => d.id), [
      'restoreModal', 'settingsModal', 'logsModal', 'confirmModal', 'signatureModal', 'signSuccessModal',
      'recordComposerModal', 'recordModal', 'timelineDetailModal', 'paperModal', 'caseUpdateModal',
    ]],
    ['re-opening', () => dialogs.reopenOrder().map((d) => d.id), [
      'settingsModal', 'recordModal', 'recordComposerModal', 'timelineDetailModal', 'paperModal',
      'caseUpdateModal', 'signatureModal',
    ]],
    ['Escape', () => dialogs.escapeChain().map((d) => `${d.id} ${d.escape.does}`), [
      'confirmModal answer', 'signatureModal close', 'signSuccessModal close', 'restoreModal pass',
      'logsModal pass', 'settingsModal close', 'recordComposerModal close-render', 'recordModal close-render',
      'timelineDetailModal close-render', 'caseUpdateModal close-render',
    ]],
  ])('%s', (_name, order, expected) => {
    expect(order()).toEqual(expected);
  });

  test('the table follows the shell\'s list, and every dialog of it is registered', () => {
    expect(() => ui.requireAllDialogs()).not.toThrow();
    expect(dialogs.dialogsInLayout().map((d) => d.id)).toEqual([...order.LAYOUT]);
    expect(dialogs.reopenOrder().map((d) => d.id)).toEqual([...order.REOPEN]);
    expect(dialogs.escapeChain().map((d) => [d.id, d.escape.does])).toEqual(order.ESCAPE.map((step) => [...step]));
  });

  test.each([
    ['a dialog the list lacks', 'trialModal', { build: () => '' }, 'trialModal has no place in the dialog order'],
    ['a flag without a place in the reopen order', 'signSuccessModal', { flag: () => true },
      'signSuccessModal: a flag without a place in the reopen order'],
    ['a place in the reopen order without a flag', 'recordModal', { build: () => '' },
      'recordModal: a place in the reopen order without a flag'],
    ['an Escape answer without an answer', 'confirmModal', { build: () => '' },
      'confirmModal: Escape answers it, and it has no answer'],
  ])('registering %s fails', (_name, id, entry, message) => {
    const before = dialogs.dialogsInLayout();
    expect(() => ui.registerDialog(id, entry)).toThrow(message);
    expect(dialogs.dialogsInLayout()).toEqual(before);
  });
});

describe('the input kinds as the views register them', () => {
  test.each([
    ['draft-record', true], ['draft-record-edit', true], ['draft-case', true], ['draft-step', true],
    ['draft-record-filters', true], ['draft-update-filters', true], ['toggle-update-pick', true],
    ['search-paper-cases', false], ['search-timeline', false], ['search-update-candidates', false],
  ])('%s takes input events, change events: %s', async (kind, change) => {
    const { kindTakes } = await import('../../src/shell/registries.js');
    expect([kindTakes(kind, 'input'), kindTakes(kind, 'change')]).toEqual([true, change]);
  });
});

describe('Escape', () => {
  beforeEach(async () => {
    for (const d of document.querySelectorAll('dialog')) if (d.open) d.close();
    await flush();
    resetPageState();
    ui.render();
    await flush();
  });

  const openIds = () => Array.from(document.querySelectorAll('dialog[open]'), (d) => d.id).sort();

  test.each([
    ['the settings over the log: both close', { settingsOpen: true }, ['logsModal'], [], true, { settingsOpen: false }],
    ['the restore dialog alone closes, the key left to the platform', {}, ['restoreModal'], [], false, {}],
    ['the composer under the log: both close', { recordComposerOpen: true }, ['logsModal'], [], true, { recordComposerOpen: false }],
    ['the signature step over the composer: only the step closes',
      { recordComposerOpen: true, signatureModalMode: 'create' }, [], ['recordComposerModal'], true,
      { recordComposerOpen: true, signatureModalMode: null }],
  ])('%s', async (_name, flags, extra, left, prevented, after) => {
    Object.assign(UiState, flags);
    ui.render();
    await flush();
    for (const id of extra) openDialog(id);
    const ev = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    window.dispatchEvent(ev);
    await flush();
    expect(openIds()).toEqual(left);
    expect(ev.defaultPrevented).toBe(prevented);
    expect(UiState).toMatchObject(after);
  });

  test('a confirmation over the composer is answered no; the composer stays', async () => {
    UiState.recordComposerOpen = true;
    ui.render();
    await flush();
    const answer = confirmDialog('q');
    const ev = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    window.dispatchEvent(ev);
    expect(await answer).toBe(false);
    expect(ev.defaultPrevented).toBe(true);
    expect(openIds()).toEqual(['recordComposerModal']);
  });
});

// @vitest-environment happy-dom
// The shell's dialog list checked as the shell loads and as the page
// installs: a clash in it, or a listed dialog that no view registered, fails.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

const order = await import('../../src/shell/dialogorder.js');

describe('the dialog order', () => {
  beforeEach(async () => {
    vi.resetModules();
    await import('./host_setup.js');
  });
  afterEach(() => vi.doUnmock('../../src/shell/dialogorder.js'));

  test('a view not installed leaves its dialogs missing, and the check names them', async () => {
    const fresh = await import('../../src/shell/dialogs.js');
    expect(() => fresh.requireAllDialogs()).toThrow(
      'dialogs not registered: restoreModal, settingsModal, signatureModal, signSuccessModal, recordComposerModal, '
      + 'recordModal, timelineDetailModal, paperModal, caseUpdateModal',
    );
  });

  test.each([
    ['a dialog twice in one order', { REOPEN: ['recordModal', 'recordModal'] }, 'recordModal stands twice in the reopen order'],
    ['an Escape step of a dialog with no place', { ESCAPE: [['trialModal', 'close']] }, 'trialModal has no place in the layout order'],
    ['an unknown Escape step', { ESCAPE: [['recordModal', 'shut']] }, 'recordModal: unknown Escape step shut'],
  ])('a list with %s fails when the shell loads', async (_name, change, message) => {
    vi.doMock('../../src/shell/dialogorder.js', () => ({ ...order, ...change }));
    await expect(import('../../src/shell/dialogs.js')).rejects.toThrow(message);
  });
});

// @vitest-environment happy-dom
// Deleting all data while start-up is still loading and re-verifying the
// stored state: the wipe waits for it instead of being undone by it.
import { expect, test } from 'vitest';
import { flush, startSlowPage } from './startup_host.js';

test('a wipe confirmed during start-up removes the stored state once it is loaded, and its undo brings it back', async () => {
  const p = await startSlowPage();
  expect(p.loaded()).toBe(false);
  p.click('[data-action="open-settings"]');
  p.click('#settingsModal [data-action="wipe"]');
  expect(p.$('#confirmModal').open).toBe(true);
  p.click('#confirmModal [data-action="confirm-yes"]');
  await flush();
  expect(p.stored()).toBe(p.storedText);

  p.answerVerifier();
  await flush(20);
  expect(p.loaded()).toBe(true);
  expect(p.stored()).toBeNull();
  expect(localStorage.getItem('hearthlog_seed_disabled_v1')).toBe('1');
  expect(p.toastText()).toBe('전체 삭제됨');
  expect(p.$('.topNavBtn.active[data-tab="cases"]')).not.toBeNull();

  p.click('#toast .toastAct');
  await flush(10);
  expect(p.toastText()).toBe('복구 완료');
  expect(JSON.parse(p.stored()).records.map((r) => r.id)).toEqual(['REC_stored']);
}, 20000);

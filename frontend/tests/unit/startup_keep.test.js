// @vitest-environment happy-dom
// The end of a slow start-up keeps what the user opened meanwhile.
import { expect, test } from 'vitest';
import { flush, startSlowPage } from './startup_host.js';

test('the tab, the composer and the field being typed in stay when the verifier answers', async () => {
  const p = await startSlowPage();
  expect(p.$('.homeFeedCard')).not.toBeNull();
  p.click('.topNavBtn[data-tab="records"]');
  await flush();
  p.click('[data-action="open-record-composer"]');
  p.type('#recordSummary', '쓰는 중인 기록');
  p.$('#recordSummary').focus();
  p.$('#recordSummary').setSelectionRange(3, 3);

  p.answerVerifier();
  await flush(20);
  expect(p.loaded()).toBe(true);
  expect(p.$('.topNavBtn.active[data-tab="records"]')).not.toBeNull();
  expect(p.$('#recordComposerModal').open).toBe(true);
  expect(document.activeElement).toBe(p.$('#recordSummary'));
  expect(p.$('#recordSummary').value).toBe('쓰는 중인 기록');
  expect(p.$('#recordSummary').selectionStart).toBe(3);
  // Nothing was written by start-up; the loaded record is there.
  expect(p.stored()).toBe(p.storedText);
  p.click('.topNavBtn[data-tab="records"]');
  await flush();
  expect(JSON.parse(p.stored()).records.map((r) => r.id)).toEqual(['REC_stored']);
}, 20000);

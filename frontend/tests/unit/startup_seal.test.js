// @vitest-environment happy-dom
// Sealing while start-up is still loading and re-verifying the stored state.
import { expect, test } from 'vitest';
import { flush, startSlowPage } from './startup_host.js';

test('a seal asked for while the verifier answers late waits for the state, then seals and saves once', async () => {
  const p = await startSlowPage();
  expect(p.calls).toContain('verify_integrity_payload');
  expect(p.loaded()).toBe(false);

  p.click('.topNavBtn[data-tab="records"]');
  await flush();
  p.draftRecord('시작 중에 쓴 기록');
  p.click('#btnSaveRecord');
  expect(p.$('#signatureModal').open).toBe(true);
  p.click('#btnConfirmSignature');
  await flush();
  expect(p.toastText()).toBe('저장된 기록을 불러오는 중이에요. 다 불러오면 이어서 저장해요.');
  expect(p.calls).not.toContain('sign_integrity_payload');
  expect(p.stored()).toBe(p.storedText);
  expect(p.$('#signatureModal').open).toBe(true);
  // A second press while it waits seals nothing more.
  p.$('#btnConfirmSignature').removeAttribute('disabled');
  p.click('#btnConfirmSignature');

  p.answerVerifier();
  await flush(20);
  expect(p.loaded()).toBe(true);
  expect(p.calls.filter((c) => c === 'sign_integrity_payload')).toHaveLength(1);
  const saved = JSON.parse(p.stored());
  expect(saved.records.map((r) => r.summary)).toEqual(['시작 중에 쓴 기록', '전화로 항의함']);
  expect(p.toastText()).toBe('봉인 완료 ✅ 기기서명 확인');
  expect(p.$('#signatureModal').open).toBe(false);
  // Start-up left the user on the tab they went to.
  expect(p.$('.topNavBtn.active[data-tab="records"]')).not.toBeNull();
  expect(p.$('.recordsSection')).not.toBeNull();
}, 20000);

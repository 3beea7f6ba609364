// @vitest-environment happy-dom
// A store that is full: the page goes back to what is stored and says why.
import { expect, test } from 'vitest';
import { flush, startSlowPage } from './startup_host.js';
import { MemoryStorage } from './support.js';

const FULL = '저장 공간이 가득 차서 저장하지 못했어요. 아무것도 바뀌지 않았어요. 디스크 공간을 비우거나 백업 파일을 저장해 두면 데이터를 지킬 수 있어요.';

test('a seal into a full store shows nothing that is not stored and keeps the draft for another try', async () => {
  const p = await startSlowPage();
  p.answerVerifier();
  await flush(20);
  expect(p.loaded()).toBe(true);
  p.click('.topNavBtn[data-tab="records"]');
  await flush();

  const real = globalThis.localStorage;
  const full = new MemoryStorage(Object.fromEntries(Object.keys(real).map((k) => [k, real.getItem(k)])));
  full.failWrites = true;
  const before = real.getItem('hearthlog_state_v1');
  Object.defineProperty(globalThis, 'localStorage', { value: full, configurable: true });
  try {
    p.draftRecord('가득 찬 저장소에 쓴 기록');
    p.click('#btnSaveRecord');
    p.click('#btnConfirmSignature');
    await flush(20);
    expect(p.toastText()).toBe(FULL);
    expect(full.getItem('hearthlog_state_v1')).toBe(before);
    expect(p.$('#signatureModal').open).toBe(true);
    expect(p.$('#recordSummary').value).toBe('가득 찬 저장소에 쓴 기록');
    // Only the stored record has a card.
    expect([...document.querySelectorAll('[data-action="view-record"]')].map((b) => b.dataset.id)).toEqual(['REC_stored']);
  } finally {
    Object.defineProperty(globalThis, 'localStorage', { value: real, configurable: true });
  }
  // With room again the same draft seals.
  p.click('#btnSaveRecord');
  p.click('#btnConfirmSignature');
  await flush(20);
  expect(JSON.parse(p.stored()).records.map((r) => r.summary)).toEqual(['가득 찬 저장소에 쓴 기록', '전화로 항의함']);
}, 20000);

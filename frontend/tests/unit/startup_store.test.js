// @vitest-environment happy-dom
// The whole page on the IndexedDB store: a write that fails as a full disk
// (WebKit's UnknownError) keeps the seal's draft and says so until closed.
import { afterAll, expect, test, vi } from 'vitest';
import { IDBFactory, IDBKeyRange, IDBObjectStore } from 'fake-indexeddb';
import { flush, startSlowPage } from './startup_host.js';

const FULL = '저장 공간이 가득 차서 저장하지 못했어요. 아무것도 바뀌지 않았어요. 디스크 공간을 비우거나 백업 파일을 저장해 두면 데이터를 지킬 수 있어요.';

globalThis.indexedDB = new IDBFactory();
globalThis.IDBKeyRange = IDBKeyRange;
afterAll(() => {
  delete globalThis.indexedDB;
  delete globalThis.IDBKeyRange;
});

test('a seal whose write fails as a full disk shows nothing that is not stored, keeps the draft, and the notice stays until closed', async () => {
  const p = await startSlowPage();
  p.answerVerifier();
  await flush(40);
  expect(p.loaded()).toBe(true);
  // The stored state moved from local storage into entries.
  expect(localStorage.getItem('hearthlog_state_v1')).toBeNull();
  p.click('.topNavBtn[data-tab="records"]');
  await flush(20);

  vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
    throw Object.assign(new Error('Unable to store record in object store'), { name: 'UnknownError' });
  });
  p.draftRecord('디스크가 가득 찼을 때 쓴 기록');
  p.click('#btnSaveRecord');
  p.click('#btnConfirmSignature');
  await flush(40);
  expect(p.toastText()).toBe(FULL);
  expect(p.$('#toast .toastAct').textContent).toBe('닫기');
  expect(p.$('#signatureModal').open).toBe(true);
  expect(p.$('#recordSummary').value).toBe('디스크가 가득 찼을 때 쓴 기록');
  expect([...document.querySelectorAll('[data-action="view-record"]')].map((b) => b.dataset.id)).toEqual(['REC_stored']);
  await new Promise((r) => setTimeout(r, 1500));
  expect(p.toastText()).toBe(FULL);
  p.click('#toast .toastAct');
  expect(p.toastText()).toBeNull();

  vi.restoreAllMocks();
  p.click('#btnSaveRecord');
  p.click('#btnConfirmSignature');
  await flush(40);
  expect(p.toastText()).toMatch(/^봉인 완료/);
  expect([...document.querySelectorAll('[data-action="view-record"]')]).toHaveLength(2);
}, 20000);

// @vitest-environment happy-dom
// Start-up scenarios: the whole page started as inside the desktop host (a
// happy-dom window with a bridge double), with one signed record stored and a
// verifier that answers only when the scenario lets it: start-up stays busy
// until then.
//
// Each scenario starts a fresh page: fresh page modules, an empty document,
// and none of the listeners or timers an earlier scenario left behind.
import { createHash } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory, IDBKeyRange, IDBObjectStore } from 'fake-indexeddb';
import { MemoryStorage } from './support.js';

const sha = (text) => createHash('sha256').update(Buffer.from(text, 'utf8')).digest('hex');
const DEVICE = { algorithm: 'host-ed25519-v1', signerFingerprint: 'fp-device', signerPublicKey: 'pk-device' };
const FULL = '저장 공간이 가득 차서 저장하지 못했어요. 아무것도 바뀌지 않았어요. 디스크 공간을 비우거나 백업 파일을 저장해 두면 데이터를 지킬 수 있어요.';

const flush = async (turns = 5) => {
  for (let i = 0; i < turns; i += 1) await new Promise((r) => setTimeout(r, 0));
};

// What a page leaves behind outside its own nodes: listeners on the document
// and the window, and pending timers. Recorded while a scenario runs and
// taken away after it.
const leftBehind = [];

function recordLeftovers() {
  for (const target of [document, window]) {
    const add = target.addEventListener;
    target.addEventListener = function record(type, fn, opts) {
      leftBehind.push(() => target.removeEventListener(type, fn, opts));
      return add.call(this, type, fn, opts);
    };
    leftBehind.push(() => { target.addEventListener = add; });
  }
  for (const host of new Set([globalThis, window])) {
    for (const [set, clear] of [['setTimeout', 'clearTimeout'], ['setInterval', 'clearInterval'],
      ['requestAnimationFrame', 'cancelAnimationFrame']]) {
      const start = host[set];
      const stop = host[clear];
      if (typeof start !== 'function') continue;
      host[set] = function record(...args) {
        const id = start.apply(this, args);
        leftBehind.push(() => stop.call(host, id));
        return id;
      };
      leftBehind.push(() => { host[set] = start; });
    }
  }
}

function takeLeftoversAway() {
  while (leftBehind.length) leftBehind.pop()();
}

afterEach(() => {
  takeLeftoversAway();
  vi.restoreAllMocks();
  delete globalThis.indexedDB;
  delete globalThis.IDBKeyRange;
  document.body.innerHTML = '';
  document.head.innerHTML = '';
});

async function startSlowPage({ store }) {
  vi.resetModules();
  await import('./host_setup.js');
  if (store === 'indexeddb') {
    globalThis.indexedDB = new IDBFactory();
    globalThis.IDBKeyRange = IDBKeyRange;
  }
  recordLeftovers();
  const calls = [];
  let answerVerifier;
  const verifierAnswered = new Promise((r) => { answerVerifier = r; });
  window.__HEARTHLOG_HOST__ = true;
  window.__HEARTHLOG_IPC__ = {
    invoke: async (cmd, { args } = {}) => {
      calls.push(cmd);
      if (cmd === 'get_device_signer_info') return DEVICE;
      if (cmd === 'sign_integrity_payload') return { ...DEVICE, payloadSha256: sha(args.payload), signature: `SIG(${sha(args.payload).slice(0, 8)})` };
      if (cmd === 'verify_integrity_payload') {
        await verifierAnswered;
        return { valid: true, code: 'ok', message: 'ok', signerFingerprint: args.signerFingerprint };
      }
      if (cmd === 'check_and_update') return '최신 버전';
      throw new Error(`unexpected command ${cmd}`);
    },
  };
  localStorage.clear();
  const notices = await import('../../src/shell/notices.js');
  // Fresh modules: nothing of an earlier page is logged.
  expect(notices.logEntries()).toEqual([]);
  const { createSealedRecord } = await import('../../src/core/seal.js');
  const stored = await createSealedRecord({
    id: 'REC_stored', ts: '2026-03-02T01:00:00.000Z', storeType: '문서', lv: 'LV2',
    actor: { type: '학부모', name: '김민원' }, related: [], place: '교실', summary: '전화로 항의함',
  });
  const storedText = JSON.stringify({ v: 10, tab: 'cases', selectedCaseId: null, records: [stored], cases: {} });
  localStorage.setItem('hearthlog_state_v1', storedText);
  calls.length = 0;

  document.body.innerHTML = '<div id="app"></div>';
  await import('../../src/main.js');
  await flush();
  const $ = (sel) => document.querySelector(sel);
  const click = (sel) => $(sel).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  const type = (sel, value, kind = 'input') => {
    const el = $(sel);
    el.value = value;
    el.dispatchEvent(new Event(kind, { bubbles: true }));
  };
  // Opens the composer and writes a record that can be sealed.
  const draftRecord = (summary) => {
    click('[data-action="open-record-composer"]');
    type('#recordSummary', summary);
    type('#recordActorRow select.namePicker', '학생3', 'change');
  };
  return {
    calls,
    storedText,
    $,
    click,
    type,
    draftRecord,
    answerVerifier: () => answerVerifier(),
    loaded: () => notices.logEntries().some((l) => / state loaded$/.test(l)),
    toastText: () => ($('#toast.show') ? $('#toast .toastMsg').textContent : null),
    stored: () => localStorage.getItem('hearthlog_state_v1'),
  };
}

// `store`: where the page keeps its state ('local' storage, or 'indexeddb'
// into which it moves the stored state).
const scenarios = [
  {
    name: 'the tab, the composer and the field being typed in stay when the verifier answers',
    store: 'local',
    run: async (p) => {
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
    },
  },
  {
    name: 'a seal asked for while the verifier answers late waits for the state, then seals and saves once',
    store: 'local',
    run: async (p) => {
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
    },
  },
  {
    name: 'a wipe confirmed during start-up removes the stored state once it is loaded, and its undo brings it back',
    store: 'local',
    run: async (p) => {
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
    },
  },
  {
    // A store that is full: the page goes back to what is stored and says why.
    name: 'a seal into a full store shows nothing that is not stored and keeps the draft for another try',
    store: 'local',
    run: async (p) => {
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
    },
  },
  {
    // The IndexedDB store: a write that fails as a full disk (WebKit's
    // UnknownError) keeps the seal's draft and says so until closed.
    name: 'a seal whose write fails as a full disk shows nothing that is not stored, keeps the draft, and the notice stays until closed',
    store: 'indexeddb',
    run: async (p) => {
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
    },
  },
];

describe('start-up', () => {
  for (const { name, store, run } of scenarios) {
    it(name, async () => run(await startSlowPage({ store })), 20000);
  }
});

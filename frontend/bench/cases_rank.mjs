// Benchmark: creating a case over 1,000 and 10,000 stored records, and opening
// the add-records dialog on that case, in headless Chromium on the page that
// hearthlog-bridge serves (real ranking engine). Each run is timed from the
// click to the end of the action (the notice after the last render, or the
// dialog without its loading note); the native share is the round trip of
// the engine calls from the bridge script's request to the answer's text
// (request encoding, native decode, ranking, answer). The rest is the page's
// own: building the call, reading the answer, storing and rendering.
//
// SIGNED=1 seals and signs every record first (three revisions each, with the
// bridge's own device key, through hearthlog-invoke found in build/ or
// through HEARTHLOG_INVOKE), as records stored in the window are.
//
// Usage: [SIGNED=1] [PROFILE=1] node bench/cases_rank.mjs [counts, comma-separated] [runs]
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBridge, launch, waitLoaded } from '../tests/browser/records_harness.mjs';
import { putStoredText, storedText } from '../tests/browser/page_store.mjs';
import { quarrelRecords } from './quarrel_records.mjs';

const counts = (process.argv[2] || '1000,10000').split(',').map(Number);
const runs = Number(process.argv[3] || 5);

function makeRecords(n) {
  return { v: 10, tab: 'cases', selectedCaseId: null, records: quarrelRecords(n), cases: {} };
}

// The bridge's data folders, shared with the signing below.
const home = mkdtempSync(join(tmpdir(), 'hl-cases-bench-'));
const homeEnv = {
  ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'),
  XDG_CACHE_HOME: join(home, 'cache'),
};

async function signRecords(state) {
  const invokePath = [process.env.HEARTHLOG_INVOKE, new URL('../../build/hearthlog-invoke', import.meta.url).pathname]
    .filter(Boolean).find((p) => existsSync(p));
  if (!invokePath) throw new Error('hearthlog-invoke not found; set HEARTHLOG_INVOKE');
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const child = execFile(invokePath, [cmd, '-'], { env: homeEnv, maxBuffer: 1 << 20 }, (err, stdout) => {
      if (err) reject(new Error(`${cmd}: ${stdout || err.message}`));
      else resolve(JSON.parse(stdout));
    });
    child.stdin.end(JSON.stringify(args ?? {}));
  });
  globalThis.window = { __HEARTHLOG_HOST__: true, __HEARTHLOG_IPC__: { invoke } };
  const { setHost } = await import('../src/core/host.js');
  const { globalHost } = await import('../src/shell/globalhost.js');
  setHost(globalHost());
  const { amendSealedRecord, createSealedRecord } = await import('../src/core/seal.js');
  let next = 0;
  const worker = async () => {
    while (next < state.records.length) {
      const i = next;
      next += 1;
      const r = state.records[i];
      let sealed = await createSealedRecord(r, { sealedAt: r.ts });
      for (const n of [1, 2]) sealed = await amendSealedRecord(sealed, { ...sealed, summary: `${r.summary} (정정 ${n})` });
      state.records[i] = sealed;
    }
  };
  await Promise.all(Array.from({ length: 8 }, worker));
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => `${ms.toFixed(0)} ms`;

// In the page: runs `start`, waits for `done`, and splits the time into the
// engine round trips and the rest.
const TIMED = `window.__timeAction = (start, done) => new Promise((resolve, reject) => {
  window.__nativeCalls.length = 0;
  const t0 = performance.now();
  const finish = () => {
    const t1 = performance.now();
    const calls = window.__nativeCalls.filter(([a]) => a >= t0);
    const native = calls.reduce((s, [a, b]) => s + (b - a), 0);
    resolve({ total: t1 - t0, native, calls: calls.length });
  };
  const obs = new MutationObserver(() => { if (done()) { obs.disconnect(); finish(); } });
  obs.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  setTimeout(() => { obs.disconnect(); reject(new Error('timed out; notice: ' + document.querySelector('#toast .toastMsg')?.textContent)); }, 120000);
  start();
});`;

const bridge = await startBridge({ home });
const browser = await launch();
try {
  for (const n of counts) {
    const state = makeRecords(n);
    if (process.env.SIGNED) await signRecords(state);
    const context = await browser.newContext({ locale: 'ko-KR', timezoneId: 'Asia/Seoul', viewport: { width: 1280, height: 800 } });
    // The engine calls' round trips: from the bridge script's fetch to the
    // answer's text (request encoding, native decode, ranking, answer).
    await context.addInitScript(() => {
      const send = window.fetch;
      window.__nativeCalls = [];
      window.fetch = function timedFetch(url, init) {
        const t0 = performance.now();
        const pending = send.call(this, url, init);
        if (!String(url).includes('/__hearthlog/invoke') || !String(init?.body || '').includes('"engine_')) return pending;
        return pending.then((res) => {
          const text = res.text.bind(res);
          res.text = () => text().then((t) => { window.__nativeCalls.push([t0, performance.now()]); return t; });
          return res;
        });
      };
    });
    const page = await context.newPage();
    // No request interception: it would slow the engine calls down. The
    // update check fails offline by itself.
    // The state goes into the page store from a page of the same origin.
    await page.goto(bridge.url + 'seed');
    await putStoredText(page, JSON.stringify(state));
    await page.goto(bridge.url);
    await page.waitForFunction(() => document.querySelector('[data-action="open-record-composer"]'));
    await page.waitForFunction(() => document.querySelector('.homeFeedCard'));
    // Every stored record re-verified first.
    await waitLoaded(page);
    await page.waitForTimeout(n >= 10000 ? 15000 : 2000);
    await page.addScriptTag({ content: TIMED });
    if (process.env.EXTRA_CSS) await page.addStyleTag({ content: process.env.EXTRA_CSS });
    if (process.env.PROFILE) {
      const cdp = await context.newCDPSession(page);
      await cdp.send('Profiler.enable');
      page.profileStart = () => cdp.send('Profiler.start');
      page.profileStop = async () => {
        const { profile } = await cdp.send('Profiler.stop');
        const self = new Map();
        const byId = new Map(profile.nodes.map((x) => [x.id, x]));
        profile.samples.forEach((id, i) => {
          const node = byId.get(id);
          const k = `${node.callFrame.functionName || '(anon)'} ${node.callFrame.url.split('/').pop()}:${node.callFrame.lineNumber}`;
          self.set(k, (self.get(k) || 0) + (profile.timeDeltas[i] || 0) / 1000);
        });
        console.log([...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25));
      };
    }
    await page.click('.topNavBtn[data-tab="cases"]');

    const create = [];
    const update = [];
    let failure = null;
    for (let r = 0; r < runs && !failure; r += 1) {
      await page.click('.caseCommandDeck [data-case-tab="create"]');
      await page.selectOption('.caseActorRow select[data-field="addNameOther"]', '학생7');
      await page.click('[data-action="add-case-actor"]');
      await page.fill('textarea[data-field="query"]', '복도 언쟁 고성');
      if (r === 0 && process.env.PROFILE === 'create') await page.profileStart();
      const res = await page.evaluate(() => window.__timeAction(
        () => document.getElementById('btnCreateCase').click(),
        () => {
          const t = document.querySelector('#toast .toastMsg')?.textContent;
          if (t === '오류 발생: 로그를 확인하세요') throw new Error('create failed');
          return t === '생성 완료 ✅';
        },
      )).catch((err) => ({ error: err.message }));
      if (res.error) {
        failure = res.error;
        break;
      }
      create.push(res);
      if (r === 0 && process.env.PROFILE === 'create') await page.profileStop();
      if (r === 0 && process.env.PROFILE === 'update') await page.profileStart();
      const upd = await page.evaluate(() => window.__timeAction(
        () => document.querySelector('[data-action="open-case-update"]').click(),
        () => {
          const m = document.getElementById('caseUpdateModal');
          return m?.open && !m.textContent.includes('(AI 점수 계산 중...)');
        },
      ));
      update.push(upd);
      if (r === 0 && process.env.PROFILE === 'update') await page.profileStop();
      await page.click('#caseUpdateModal [data-action="close-case-update"]');
      await page.click('[data-action="clear-case"]');
    }
    const stored = ((await storedText(page)) || '').length;
    console.log(`${n} ${process.env.SIGNED ? 'signed ' : ''}records (stored state ${(stored / 1e6).toFixed(1)} M characters)`);
    if (failure) console.log(`  creating failed: ${failure}`);
    for (const [label, list] of [['create case', create], ['open add-records', update]]) {
      if (!list.length) continue;
      const total = median(list.map((x) => x.total));
      const native = median(list.map((x) => x.native));
      const own = median(list.map((x) => x.total - x.native));
      console.log(`  ${label}: median total ${fmt(total)}, native calls ${fmt(native)} (${list[0].calls} calls), page's own ${fmt(own)}`
        + ` -> page/native ${(own / native).toFixed(2)} over ${list.length} runs`);
    }
    await context.close();
  }
} finally {
  await browser.close();
  await bridge.stop();
  rmSync(home, { recursive: true, force: true });
}

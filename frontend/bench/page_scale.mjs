// Benchmark: the page at many records, in headless Chromium at 460 x 680 on
// the page that hearthlog-bridge serves. The records are legacy ones (no
// envelope; the page seals each with one revision on loading, as after a
// restore of an old backup) kept in a storage double, as local storage does
// not hold 20,000 of them. For each count it reports:
//  - start-up: from navigation to the log's "state loaded";
//  - the stored state's length after the first save;
//  - the records tab, the home tab and the composer opened on the records
//    tab: time from the click to the next drawn frame (median of the runs);
//  - DOM nodes and JS heap (after a collection) on the records tab;
//  - the renderer's private memory (Private_Clean + Private_Dirty);
//  - the save that a tab switch makes (the whole state normalised and
//    written): from the click to the store's committed write, and the
//    longest task of the page from the click to that commit;
//  - scrolling the records list 240 steps of 400 px one a frame, a jump to
//    its end and 60 steps back up: the longest and the 95th percentile gap
//    between frames, and whether the last record is in view at the end.
//
// Usage: [PROFILE=records|home|composer] node bench/page_scale.mjs [counts, comma-separated] [runs]
import { readFileSync } from 'node:fs';
import { startBridge, launch, logLines } from '../tests/browser/records_harness.mjs';
import { quarrelRecords } from './quarrel_records.mjs';

const counts = (process.argv[2] || '1000,5000,20000').split(',').map(Number);
const runs = Number(process.argv[3] || 3);

function makeState(n) {
  const records = quarrelRecords(n, {
    prefix: 'REC_scale_', start: Date.UTC(2024, 0, 1), step: 1800e3, detail: '서로 고성이 오갔고 담임이 중재함, 밀침은 없음.',
  });
  return { v: 10, tab: 'home', selectedCaseId: null, records, cases: {} };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => (x >= 1000 ? `${(x / 1000).toFixed(2)} s` : `${x.toFixed(0)} ms`);

// In the page: clicks `sel`, waits until `done` holds, then for the frame
// after it: the time from the click to the end of that frame.
const TIMED = `window.__clickToFrame = (sel, done) => new Promise((resolve, reject) => {
  const el = document.querySelector(sel);
  if (!el) { reject(new Error('missing ' + sel)); return; }
  const t0 = performance.now();
  const limit = t0 + 600000;
  // Asked for before the click, so that this frame's task after the paint
  // comes before any work the action itself puts after the frame (a save).
  const frame = () => {
    if (done()) setTimeout(() => resolve(performance.now() - t0), 0);
    else if (performance.now() > limit) reject(new Error('timed out: ' + sel));
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  el.click();
});
// Scrolls the element frames steps down one step a frame, then jumps to
// its end and scrolls a quarter of them back up; the gaps between frames.
window.__scrollGaps = (sel, step, frames) => new Promise((resolve) => {
  const box = document.querySelector(sel);
  const plan = [];
  for (let i = 0; i < frames; i += 1) plan.push(() => { box.scrollTop += step; });
  plan.push(() => { box.scrollTop = box.scrollHeight; });
  plan.push(() => { box.scrollTop = box.scrollHeight; });
  for (let i = 0; i < frames / 4; i += 1) plan.push(() => { box.scrollTop -= step; });
  plan.push(() => { box.scrollTop = box.scrollHeight; });
  const gaps = [];
  let last = null;
  const frame = (t) => {
    if (last !== null) gaps.push(t - last);
    last = t;
    const next = plan.shift();
    if (!next) { resolve({ gaps, frames: gaps.length }); return; }
    next();
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
});`;

// Commits of the page store's writes and the page's long tasks, for timing saves.
function watchSaves() {
  window.__commits = [];
  window.__longTasks = [];
  const open = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function transaction(...args) {
    const tx = open.apply(this, args);
    if (args[1] === 'readwrite') tx.addEventListener('complete', () => window.__commits.push(performance.now()));
    return tx;
  };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask', buffered: true });
}

function storageDouble(text) {
  const map = new Map([['hearthlog_state_v1', text]]);
  const store = {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => { map.set(k, String(v)); },
    removeItem: (k) => { map.delete(k); },
    key: (i) => [...map.keys()][i] ?? null,
    clear: () => map.clear(),
    get length() { return map.size; },
  };
  Object.defineProperty(window, 'localStorage', { value: store, configurable: true });
}

function privateMemory(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = (name) => Number((text.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm')) || [])[1] || 0);
    return (kb('Private_Clean') + kb('Private_Dirty')) * 1024;
  } catch {
    return 0;
  }
}

const bridge = await startBridge();
const browser = await launch();
const browserCdp = await browser.newBrowserCDPSession();
const rows = [];
try {
  for (const n of counts) {
    const before = new Set((await browserCdp.send('SystemInfo.getProcessInfo')).processInfo
      .filter((p) => p.type === 'renderer').map((p) => p.id));
    const context = await browser.newContext({
      locale: 'ko-KR', timezoneId: 'Asia/Seoul', viewport: { width: 460, height: 680 },
    });
    await context.addInitScript(storageDouble, JSON.stringify(makeState(n)));
    await context.addInitScript(watchSaves);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const started = Date.now();
    await page.goto(bridge.url);
    await page.waitForSelector('.homeFeedCard');
    let startup = null;
    for (let i = 0; i < 3000 && startup === null; i += 1) {
      if ((await logLines(page)).some((l) => /\] state loaded$/.test(l))) startup = Date.now() - started;
      else await page.waitForTimeout(100);
    }
    await page.addScriptTag({ content: TIMED });
    const renderers = (await browserCdp.send('SystemInfo.getProcessInfo')).processInfo
      .filter((p) => p.type === 'renderer' && !before.has(p.id)).map((p) => p.id);

    const clickToFrame = (sel, done) => page.evaluate(([s, d]) => window.__clickToFrame(s, new Function(`return (${d});`)), [sel, done]);
    // PROFILE=records|home|composer: the page script's own time by function
    // for the last run of that action.
    const profiled = async (name, sel, done) => {
      if (process.env.PROFILE !== name) return clickToFrame(sel, done);
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
      const t = await clickToFrame(sel, done);
      // The save that follows the frame, too.
      await page.waitForTimeout(1500);
      const { profile } = await cdp.send('Profiler.stop');
      const self = new Map();
      const byId = new Map(profile.nodes.map((x) => [x.id, x]));
      profile.samples.forEach((id, i) => {
        const node = byId.get(id);
        const k = `${node.callFrame.functionName || '(anon)'} ${node.callFrame.url.split('/').pop()}:${node.callFrame.lineNumber}`;
        self.set(k, (self.get(k) || 0) + (profile.timeDeltas[i] || 0) / 1000);
      });
      console.log(name, [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 15).map(([k, v]) => `${v.toFixed(1)} ms ${k}`));
      return t;
    };
    const onRecords = 'document.querySelector(".recordsPageShell") !== null';
    const onHome = 'document.querySelector(".homeFeedCard") !== null';
    const composerOpen = 'document.querySelector("#recordComposerModal[open]") !== null';
    const times = { records: [], home: [], composer: [], save: [], held: [] };
    // The save of a tab switch: click to commit, and the longest task meanwhile.
    // Waits until no write has committed for half a second (the last
    // action's save is on disk).
    const quiet = () => page.evaluate(() => new Promise((resolve) => {
      const look = () => {
        const last = window.__commits.at(-1) ?? 0;
        if (performance.now() - last > 500) resolve();
        else setTimeout(look, 100);
      };
      look();
    }));
    const timedSave = async (sel, done) => {
      await quiet();
      const t0 = await page.evaluate(() => performance.now());
      const frame = await clickToFrame(sel, done);
      const [commit, held] = await page.evaluate((from) => new Promise((resolve) => {
        const look = () => {
          const c = window.__commits.find((t) => t > from);
          if (c === undefined) { setTimeout(look, 5); return; }
          const tasks = window.__longTasks.filter(([st, d]) => st + d > from && st < c);
          resolve([c - from, Math.max(0, ...tasks.map(([, d]) => d))]);
        };
        look();
      }), t0);
      times.save.push(commit);
      times.held.push(held);
      return frame;
    };
    // The first click saves the whole state once (the loaded records sealed).
    await clickToFrame('.topNavBtn[data-tab="records"]', onRecords);
    await clickToFrame('.serviceLogo', onHome);
    const stored = await page.evaluate(() => new Promise((resolve) => {
      const open = indexedDB.open('hearthlog');
      open.onsuccess = () => {
        const get = open.result.transaction('texts').objectStore('texts').get('hearthlog_state_v1');
        get.onsuccess = () => { resolve(String(get.result || '').length); open.result.close(); };
        get.onerror = () => resolve(0);
      };
      open.onerror = () => resolve(0);
    }));
    for (let r = 0; r < runs; r += 1) {
      times.records.push(await profiled('records', '.topNavBtn[data-tab="records"]', onRecords));
      times.composer.push(await profiled('composer', '[data-action="open-record-composer"]', composerOpen));
      await page.click('#recordComposerModal [data-action="close-record-composer"]');
      await page.waitForFunction(() => !document.querySelector('#recordComposerModal[open]'));
      times.home.push(process.env.PROFILE ? await profiled('home', '.serviceLogo', onHome) : await timedSave('.serviceLogo', onHome));
    }
    await clickToFrame('.topNavBtn[data-tab="records"]', onRecords);
    await cdp.send('HeapProfiler.collectGarbage');
    const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
    const memory = Math.max(0, ...renderers.map(privateMemory));
    const scroll = await page.evaluate(() => window.__scrollGaps('.recordsListScroll', 400, 240));
    await page.waitForTimeout(500);
    const lastShown = await page.evaluate((id) => {
      const card = document.querySelector(`.recMini[data-record-id="${id}"]`);
      const box = document.querySelector('.recordsListScroll').getBoundingClientRect();
      if (!card) return false;
      const r = card.getBoundingClientRect();
      return r.bottom > box.top && r.top < box.bottom;
    }, 'REC_scale_0');
    const sortedGaps = [...scroll.gaps].sort((a, b) => a - b);
    rows.push({
      n,
      startup,
      stored,
      records: median(times.records),
      home: median(times.home),
      composer: median(times.composer),
      save: median(times.save),
      held: median(times.held),
      nodes,
      heap: metrics.JSHeapUsedSize,
      memory,
      scrollMax: sortedGaps.at(-1) || 0,
      scrollP95: sortedGaps[Math.floor(sortedGaps.length * 0.95)] || 0,
      scrollFrames: scroll.frames,
      lastShown,
    });
    const row = rows.at(-1);
    console.log(`${n} records: start-up ${ms(row.startup)}, state text ${(row.stored / 1e6).toFixed(2)} M chars`);
    console.log(`  records tab ${ms(row.records)}, home tab ${ms(row.home)}, composer on records ${ms(row.composer)} (median of ${runs})`);
    console.log(`  save of a tab switch: on disk ${ms(row.save)} after the click, longest task meanwhile ${ms(row.held)}`);
    console.log(`  DOM nodes ${row.nodes}, JS heap ${(row.heap / 2 ** 20).toFixed(1)} MiB, renderer private ${(row.memory / 2 ** 20).toFixed(0)} MiB`);
    console.log(`  scroll: ${row.scrollFrames} frames, longest gap ${ms(row.scrollMax)}, p95 ${ms(row.scrollP95)}, last record in view: ${row.lastShown}`);
    await context.close();
  }
  console.log('\n| records | state text | records tab | home tab | composer on records | save on disk / longest task | DOM nodes | JS heap | private memory | scroll gap max / p95 |');
  console.log('|---|---|---|---|---|---|---|---|---|---|');
  for (const r of rows) {
    console.log(`| ${r.n.toLocaleString('en')} | ${(r.stored / 1e6).toFixed(2)} M | ${ms(r.records)} | ${ms(r.home)} | ${ms(r.composer)} | ${r.save === undefined ? '—' : `${ms(r.save)} / ${ms(r.held)}`} | ${r.nodes.toLocaleString('en')} `
      + `| ${(r.heap / 2 ** 20).toFixed(0)} MiB | ${(r.memory / 2 ** 20).toFixed(0)} MiB | ${ms(r.scrollMax)} / ${ms(r.scrollP95)} |`);
  }
} finally {
  await browser.close();
  await bridge.stop();
}

// Benchmark: the records page with 1,000 records of three revisions each,
// integrity evaluation included, in headless Chromium.
//  1. the records page markup installed into a bare document;
//  2. the whole shell rebuilt on the records tab of the page as hearthlog-bridge
//     serves it (the synchronous render that applying the filters triggers),
//     when hearthlog-bridge is found (HEARTHLOG_BRIDGE or build/).
// Usage: node bench/records_render.mjs [records] [revisions] [runs]
import { build } from 'vite';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBridge, launch } from '../tests/browser/records_harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [count = 1000, revisions = 3, runs = 20] = process.argv.slice(2).map(Number);

function summary(label, times) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const mean = sorted.reduce((a, b) => a + b, 0) / sorted.length;
  console.log(`${label}: ${count} records x ${revisions} revisions, ${sorted.length} renders`);
  console.log(`  median ${median.toFixed(1)} ms, mean ${mean.toFixed(1)} ms, min ${sorted[0].toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms (target < 50 ms)`);
}

const out = mkdtempSync(join(tmpdir(), 'hl-bench-'));
const browser = await launch();
try {
  await build({
    root: join(here, '..'),
    logLevel: 'warn',
    configFile: false,
    build: {
      outDir: out,
      emptyOutDir: true,
      lib: { entry: join(here, 'records_render_entry.js'), formats: ['iife'], name: 'bench', fileName: () => 'bench.js' },
    },
  });
  const page = await browser.newPage();
  await page.setContent('<!doctype html><html lang="ko"><body><div id="app"></div></body></html>');
  await page.addScriptTag({ content: readFileSync(join(out, 'bench.js'), 'utf8') });
  await page.evaluate(([c, r]) => window.buildRecords(c, r), [count, revisions]);
  const cold = await page.evaluate(() => window.timeRenders(1));
  const times = await page.evaluate((n) => window.timeRenders(n), runs);
  summary('records page markup into a bare document', times);
  console.log(`  first render (nothing cached) ${cold[0].toFixed(1)} ms`);
  if (process.env.PROFILE) console.log(await page.evaluate(() => window.profileParts()));
  const stateText = await page.evaluate(() => JSON.stringify(window.benchState));
  await page.close();

  let bridge = null;
  try {
    bridge = await startBridge();
  } catch (err) {
    console.log(`shell render skipped: ${err.message}`);
  }
  if (bridge) {
    try {
      const context = await browser.newContext();
      await context.addInitScript((text) => {
        if (!sessionStorage.getItem('seeded')) {
          localStorage.setItem('hearthlog_state_v1', text);
          sessionStorage.setItem('seeded', '1');
        }
      }, stateText);
      const shell = await context.newPage();
      await shell.route('**/__hearthlog/invoke', async (route) => {
        const body = JSON.parse(route.request().postData() || '{}');
        if (body.cmd === 'check_and_update') {
          return route.fulfill({ contentType: 'application/json', body: '{"ok":false,"value":"No asset found for target"}' });
        }
        return route.continue();
      });
      await shell.goto(bridge.url);
      await shell.waitForFunction(() => document.querySelector('[data-action="open-record-composer"]'));
      await shell.waitForTimeout(1500);
      await shell.click('[data-action="tab"][data-tab="records"]');
      await shell.waitForFunction((n) => document.querySelectorAll('.recMini').length === n, count, { timeout: 120000 });
      const shellTimes = await shell.evaluate((n) => {
        const res = [];
        for (let i = 0; i < n; i += 1) {
          const btn = document.querySelector('[data-action="apply-record-filters"]');
          const t0 = performance.now();
          btn.click();
          res.push(performance.now() - t0);
        }
        return res;
      }, runs);
      summary('whole shell on the records tab (hearthlog-bridge)', shellTimes);
      if (process.env.PROFILE) {
        const cdp = await context.newCDPSession(shell);
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.start');
        await shell.evaluate(() => { for (let i = 0; i < 5; i += 1) document.querySelector('[data-action="apply-record-filters"]').click(); });
        const { profile } = await cdp.send('Profiler.stop');
        const self = new Map();
        const dt = profile.timeDeltas;
        const byId = new Map(profile.nodes.map((n) => [n.id, n]));
        profile.samples.forEach((id, i) => {
          const n = byId.get(id);
          const k = `${n.callFrame.functionName || '(anon)'} ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber}`;
          self.set(k, (self.get(k) || 0) + (dt[i] || 0) / 1000);
        });
        console.log([...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 15));
        console.log(await shell.evaluate(() => {
          const app = document.getElementById('app');
          const html = app.innerHTML;
          const t0 = performance.now();
          app.innerHTML = html;
          const t1 = performance.now();
          void document.body.offsetHeight;
          return { innerHTML: t1 - t0, layout: performance.now() - t1, nodes: document.getElementsByTagName('*').length };
        }));
      }
    } finally {
      await bridge.stop();
    }
  }
} finally {
  await browser.close();
  rmSync(out, { recursive: true, force: true });
}

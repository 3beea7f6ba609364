// Benchmark: the records page with 1,000 records of three revisions each,
// integrity evaluation included, rendered in headless Chromium.
// Usage: node bench/records_render.mjs [records] [revisions] [runs]
import { build } from 'vite';
import { chromium } from 'playwright-core';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [count = 1000, revisions = 3, runs = 20] = process.argv.slice(2).map(Number);
const out = mkdtempSync(join(tmpdir(), 'hl-bench-'));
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
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const page = await browser.newPage();
  await page.setContent('<!doctype html><html lang="ko"><body><div id="app"></div></body></html>');
  await page.addScriptTag({ content: readFileSync(join(out, 'bench.js'), 'utf8') });
  await page.evaluate(([c, r]) => window.buildRecords(c, r), [count, revisions]);
  page.evaluate(() => window.timeRenders(3)); // warm-up
  const times = await page.evaluate((n) => window.timeRenders(n), runs);
  if (process.env.PROFILE) console.log(await page.evaluate(() => window.profileParts()));
  await browser.close();
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  console.log(`records page: ${count} records x ${revisions} revisions, ${runs} renders`);
  console.log(`median ${median.toFixed(1)} ms, mean ${mean.toFixed(1)} ms, min ${times[0].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms (target < 50 ms)`);
} finally {
  rmSync(out, { recursive: true, force: true });
}

// Benchmark: the case report of a case of 500 records in headless Chromium
// through hearthlog-bridge (found in build/ or through HEARTHLOG_BRIDGE):
//  1. from the click on the case to the open preview with its report hash;
//  2. from the click on "PDF로 저장" to the notice that the file is written
//     (save dialog, hash, payload, the native export_case_pdf, the file).
// Usage: node bench/report_export.mjs [records] [runs]
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../tests/browser/records_harness.mjs';
import { caseState, startSavingBridge, storeState } from '../tests/browser/report_harness.mjs';

const [count = 500, runs = 5] = process.argv.slice(2).map(Number);

function summary(label, times) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(`${label}: median ${median.toFixed(0)} ms, min ${sorted[0].toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms (${sorted.length} runs)`);
}

const bridge = await startSavingBridge();
const browser = await launch();
try {
  const context = await browser.newContext({ locale: 'ko-KR', timezoneId: 'Asia/Seoul', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.route('**/__hearthlog/invoke', async (route) => {
    const body = JSON.parse(route.request().postData() || '{}');
    if (body.cmd === 'check_and_update') {
      return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: false, value: 'No asset found for target' }) });
    }
    return route.continue();
  });
  const state = caseState({ count, title: '벤치마크 사건' });
  await storeState(page, bridge.url, state);
  await page.waitForTimeout(1000);
  const open = [];
  const save = [];
  for (let i = 0; i < runs; i += 1) {
    const [opened, saved] = await page.evaluate(async () => {
      const until = (fn) => new Promise((resolve) => {
        const tick = () => (fn() ? resolve() : requestAnimationFrame(tick));
        tick();
      });
      const pick = document.createElement('button');
      pick.setAttribute('data-action', 'pick-paper-case');
      pick.setAttribute('data-id', 'CASE_report');
      document.querySelector('.serviceContent').appendChild(pick);
      const t0 = performance.now();
      pick.click();
      await until(() => document.querySelector('#paperModal[open] .paperGrid code'));
      const t1 = performance.now();
      document.querySelector('#toast .toastMsg').textContent = '';
      document.querySelector('#paperModal [data-action="print-paper"]').click();
      await until(() => (document.querySelector('#toast .toastMsg')?.textContent || '').startsWith('PDF 저장'));
      const t2 = performance.now();
      const text = document.querySelector('#toast .toastMsg').textContent;
      if (text !== 'PDF 저장 완료') throw new Error(text);
      document.querySelector('#paperModal [data-action="close-paper"]').click();
      return [t1 - t0, t2 - t1];
    });
    open.push(opened);
    save.push(saved);
  }
  const file = join(bridge.saves, '벤치마크 사건__사건보고서.pdf');
  console.log(`case report of ${count} records (${state.records.length} stored), through hearthlog-bridge`);
  summary('  click on the case -> open preview', open);
  summary('  click on "PDF로 저장" -> file written', save);
  console.log(`  PDF size ${(statSync(file).size / 1024).toFixed(0)} KiB`);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
}

// Benchmark: backup and restore of a state of 1,000 sealed and signed records
// in headless Chromium, on the page that hearthlog-bridge serves (the real
// device signature and verifier). Reports the time of each, and how much of
// the restore the re-verification of the records takes (from its signer
// refresh to the last record's answer, by the page's resource timing).
// Usage: node bench/backup_restore.mjs [records] [runs]
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBridge, launch, sealThroughBridge } from '../tests/browser/records_harness.mjs';

const [count = 1000, runs = 3] = process.argv.slice(2).map(Number);
const saveDir = mkdtempSync(join(tmpdir(), 'hl-bench-backup-'));
const bridge = await startBridge({ saveDir });
const browser = await launch();

// Records sealed and signed through the bridge, with the page's own modules.
async function sealedState() {
  const records = await sealThroughBridge(bridge.url, count, {
    idPrefix: 'REC_bench_',
    summary: (i) => `3교시 후 학부모가 전화로 담임교사의 지도 방식에 항의함 ${i}. 통화는 12분간 이어짐.`,
  });
  return { v: 10, tab: 'records', selectedCaseId: null, records, cases: {} };
}

// The longest task the page ran since its list was emptied (0 when none
// took over 50 ms).
const longestTask = (page) => page.evaluate(() => Math.max(0, ...window.__longTasks.map(([, d]) => d)));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const toastIs = (text) => `(document.querySelector('#toast .toastMsg')?.textContent || '').startsWith(${JSON.stringify(text)})`;

// Clicks the element and waits, in the page, until the notice starts with `text`.
function clickUntilToast(page, selector, text) {
  return page.evaluate(([sel, until]) => new Promise((resolve) => {
    const t0 = performance.now();
    const done = new Function(`return ${until}`);
    document.querySelector('#toast .toastMsg').textContent = '';
    document.querySelector(sel).click();
    const timer = setInterval(() => {
      if (done()) {
        clearInterval(timer);
        resolve(performance.now() - t0);
      }
    }, 2);
  }), [selector, text.startsWith('(') ? text : toastIs(text)]);
}

try {
  const state = await sealedState();
  const stateText = JSON.stringify(state);
  console.log(`${count} sealed and signed records, stored state ${(stateText.length / 1e6).toFixed(2)} MB`);
  const context = await browser.newContext();
  await context.addInitScript((text) => {
    if (!sessionStorage.getItem('seeded')) {
      localStorage.setItem('hearthlog_state_v1', text);
      sessionStorage.setItem('seeded', '1');
    }
  }, stateText);
  const page = await context.newPage();
  // No request is intercepted: every invoke call goes straight to the bridge
  // (the update check fails at once without a network).
  // The page's own resource timing of its invoke calls (no instrumentation
  // of each request from outside).
  await context.addInitScript(() => performance.setResourceTimingBufferSize(100000));
  // The page's long tasks (over 50 ms), as the engine reports them.
  await context.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
  });
  await page.goto(bridge.url);
  await page.waitForFunction(() => document.querySelector('[data-action="open-settings"]'));
  await page.waitForFunction(() => {
    const b = document.createElement('button');
    b.setAttribute('data-action', 'open-logs');
    document.body.appendChild(b);
    b.click();
    b.remove();
    const loaded = / state loaded(\n|$)/.test(document.getElementById('logBox').textContent);
    document.getElementById('logsModal').close();
    return loaded;
  }, null, { timeout: 300000, polling: 500 });
  // The update check's failure notice stays over the bottom of the window.
  await page.waitForFunction(() => document.getElementById('update-toast')?.textContent.startsWith('❌'), null, { timeout: 60000 });
  await page.click('#update-toast .updateToastClose');

  const backupTasks = [];
  const restoreTasks = [];
  const backups = [];
  const restores = [];
  const reverify = [];
  for (let run = 0; run < runs; run += 1) {
    await page.click('[data-action="open-settings"]');
    const before = new Set(readdirSync(saveDir));
    await page.evaluate(() => { window.__longTasks = []; });
    backups.push(await clickUntilToast(page, '#settingsModal [data-action="backup"]', '백업 파일 저장됨'));
    backupTasks.push(await longestTask(page));
    const file = readdirSync(saveDir).find((f) => !before.has(f));
    await page.click('#settingsModal [data-action="open-restore"]');
    await page.setInputFiles('#restoreFile', join(saveDir, file));
    await page.waitForFunction(() => document.querySelector('#toast .toastMsg')?.textContent === '백업 파일 선택됨');
    await page.evaluate(() => performance.clearResourceTimings());
    await page.evaluate(() => { window.__longTasks = []; });
    const inPage = await clickUntilToast(page, '#restoreModal [data-action="do-restore"]', '복구 완료');
    restoreTasks.push(await longestTask(page));
    // The restore's calls: the backup's own verification, then the
    // re-verification (the signer refresh and one call per record).
    const calls = await page.evaluate(() => performance.getEntriesByType('resource')
      .filter((e) => e.name.endsWith('/__hearthlog/invoke')).map((e) => [e.startTime, e.responseEnd]));
    if (calls.length !== count + 2) throw new Error(`expected ${count + 2} invoke calls, saw ${calls.length}`);
    restores.push(inPage);
    reverify.push({ span: calls.at(-1)[1] - calls[1][0], total: inPage });
    await page.waitForTimeout(6500); // the undo notice goes away
  }
  const share = reverify.map((r) => r.span / r.total);
  console.log(`backup (sign, file text, save dialog, export_backup_json): median ${median(backups).toFixed(0)} ms over ${runs} runs (${backups.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`restore (check, re-verification, save, render): median ${median(restores).toFixed(0)} ms (${restores.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`longest task of the page: backup ${backupTasks.map((t) => t.toFixed(0)).join(', ')} ms, restore ${restoreTasks.map((t) => t.toFixed(0)).join(', ')} ms`);
  console.log(`re-verification of the ${count} records: median ${median(reverify.map((r) => r.span)).toFixed(0)} ms, ${(median(share) * 100).toFixed(0)} % of the restore`);
  await context.close();
} finally {
  await browser.close();
  await bridge.stop();
  rmSync(saveDir, { recursive: true, force: true });
}

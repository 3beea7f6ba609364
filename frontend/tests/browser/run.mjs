// Browser tests: Debian's Chromium (headless) runs the embedded page served by
// hearthlog-bridge, which answers the page's invoke calls with the program's
// own commands.
//
//   HEARTHLOG_BRIDGE=path/to/hearthlog-bridge node tests/browser/run.mjs
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { putStoredText, storedText } from './page_store.mjs';
import { chromium } from 'playwright-core';
import { LIMITS, logLines, storedTab, waitLoaded } from './records_harness.mjs';
import { until } from './limits.mjs';

const BRIDGE = process.env.HEARTHLOG_BRIDGE || process.argv[2];
const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run',
];

let bridge = null;
let baseUrl = '';
const scratch = mkdtempSync(join(tmpdir(), 'hl-browser-'));

function startBridge() {
  return new Promise((resolve, reject) => {
    const child = spawn(BRIDGE, ['--save-dir', join(scratch, 'saves')], {
      stdio: ['ignore', 'pipe', 'inherit'],
      env: {
        ...process.env,
        HOME: join(scratch, 'home'),
        XDG_DATA_HOME: join(scratch, 'data'),
        XDG_CONFIG_HOME: join(scratch, 'config'),
      },
    });
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error('hearthlog-bridge printed no address')), LIMITS.step);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve({ child, url: line.trim() });
    });
    // Keep draining: the update check writes its status lines here.
    lines.on('line', () => {});
    child.once('exit', (code) => reject(new Error(`hearthlog-bridge ended early (${code})`)));
    child.once('error', reject);
  });
}

// A browser with a fresh profile; closes with it.
async function openBrowser(options = {}) {
  const profile = mkdtempSync(join(scratch, 'profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 460, height: 680 },
    ...options,
  });
  context.setDefaultTimeout(LIMITS.step);
  const page = context.pages()[0] || (await context.newPage());
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  return { context, page, errors, close: () => context.close() };
}

async function startPage(options) {
  const b = await openBrowser(options);
  await b.page.goto(baseUrl);
  await b.page.waitForSelector('.homeFeedCard');
  await waitLoaded(b.page);
  return b;
}

// Elements with a data-action that no control of the shell carries; put at
// the top, clear of the update notice at the bottom right.
async function addActionButton(page, action, id) {
  await page.evaluate(([a, i]) => {
    const btn = document.createElement('button');
    btn.type = 'button';
    btn.id = i;
    btn.setAttribute('data-action', a);
    btn.textContent = a;
    const content = document.querySelector('.serviceContent');
    content.insertBefore(btn, content.firstChild);
  }, [action, id]);
}

// The update check's failure notice stays over the bottom of the window
// until it is clicked away.
async function dismissUpdateNotice(page) {
  await page.waitForFunction(() => document.getElementById('update-toast')?.textContent.startsWith('❌'), null, { timeout: LIMITS.step });
  await page.click('#update-toast');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('update-toast')).pointerEvents === 'none');
}

const storedState = (page) => storedText(page);

before(async () => {
  assert.ok(BRIDGE, 'set HEARTHLOG_BRIDGE to the hearthlog-bridge executable');
  ({ child: bridge, url: baseUrl } = await startBridge());
  assert.match(baseUrl, /^http:\/\/127\.0\.0\.1:\d+\/$/);
});

after(() => {
  if (bridge) bridge.kill('SIGTERM');
  rmSync(scratch, { recursive: true, force: true });
});

describe('start-up', () => {
  test('first start shows the home tab with an empty state, inside the host, writing nothing', async () => {
    const b = await startPage();
    try {
      const { page } = b;
      assert.equal(await page.evaluate(() => window.__HEARTHLOG_HOST__), true);
      assert.ok(await page.$('.serviceLogo.active'));
      assert.equal(await page.$('.topNavBtn.active'), null, 'the home tab has no top-bar button');
      await page.waitForFunction(() => document.querySelector('.homeFeedImage')?.complete);
      const img = await page.$eval('.homeFeedImage', (el) => ({ w: el.naturalWidth, src: el.getAttribute('src'), alt: el.alt }));
      assert.ok(img.w > 0, 'the home picture loaded');
      assert.match(img.src, /\/assets\/home_feed-[\w-]+\.jpg$/);
      assert.equal(img.alt, '메인 피드 이미지');
      assert.equal(await page.textContent('.homeFeedCaption'), 'hearthlog 봄이왔으면.');
      // Nothing stored at start; the load finished.
      assert.equal(await storedState(page), null);
      const lines = await logLines(page);
      assert.ok(lines.some((l) => / state loaded$/.test(l)), lines.join('\n'));
      assert.ok(!lines.some((l) => / load failed/.test(l)));
      // Korean text has a font with Hangul glyphs.
      assert.ok(await page.evaluate(() => document.fonts.check('15px NanumGothic', '증거관리')));
      assert.match(await page.evaluate(() => getComputedStyle(document.body).fontFamily), /NanumGothic/);
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
    }
  });

  test('a stored cases tab still opens on home; the stored records stay untouched', async () => {
    const b = await openBrowser();
    try {
      const { page } = b;
      await page.goto(baseUrl + 'no-such-page');
      const stored = JSON.stringify({ v: 10, tab: 'cases', selectedCaseId: null, records: [], cases: {} });
      await putStoredText(page, stored);
      await page.goto(baseUrl);
      await page.waitForSelector('.homeFeedCard');
      await waitLoaded(page);
      assert.ok(await page.$('.homeFeedCard'));
      assert.equal(await storedState(page), stored);
    } finally {
      await b.close();
    }
  });
});

describe('the move from local storage', () => {
  test('a state an older version kept in local storage is found, moved whole, and the old copy removed', async () => {
    const b = await openBrowser();
    try {
      const { page } = b;
      await page.goto(baseUrl + 'seed');
      const record = {
        id: 'REC_old_store', ts: '2026-03-02T01:00:00.000Z', storeType: '문서', lv: 'LV2',
        actor: { type: '학부모', name: '김민원' }, related: [], place: '교실', summary: '예전 저장소의 기록',
      };
      const text = JSON.stringify({ v: 10, tab: 'records', selectedCaseId: null, records: [record], cases: {} });
      await page.evaluate((t) => {
        localStorage.setItem('hearthlog_state_v1', t);
        localStorage.setItem('hearthlog_device_signer_fingerprint_v1', 'fp-kept');
      }, text);
      await page.goto(baseUrl);
      await waitLoaded(page);
      assert.equal(await storedState(page), text);
      // The signer cache stays in local storage (start-up refreshes it).
      assert.deepEqual(await page.evaluate(() => [localStorage.getItem('hearthlog_state_v1'), Boolean(localStorage.getItem('hearthlog_device_signer_fingerprint_v1'))]),
        [null, true]);
      await page.click('.topNavBtn[data-tab="records"]');
      await page.waitForSelector('.recMini');
      assert.match(await page.textContent('.recMini'), /예전 저장소의 기록/);
      // And it stays after a reload, now from the page store.
      await page.reload();
      await waitLoaded(page);
      assert.equal(JSON.parse(await storedState(page)).records[0].id, 'REC_old_store');
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
    }
  });
});

describe('recovery notice', () => {
  test('unreadable stored text: the notice stays readable for longer than an undo notice, above the update notice', async () => {
    const b = await openBrowser();
    try {
      const { page } = b;
      await page.goto(baseUrl + 'seed');
      await putStoredText(page, '{"records":[{"id":"a"');
      await page.goto(baseUrl);
      const text = '저장된 데이터를 읽지 못했어요. 원본은 복구용 저장소(hearthlog_state_recovery_v1)에 따로 보관했어요.';
      await page.waitForFunction((t) => document.querySelector('#toast.show .toastMsg')?.textContent === t, text);
      // Every point of the notice shows the notice itself, inside the window.
      const readable = () => page.evaluate(() => {
        const el = document.getElementById('toast');
        if (!el.classList.contains('show')) return 'hidden';
        const r = el.getBoundingClientRect();
        if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) return 'outside the window';
        const update = document.getElementById('update-toast');
        if (getComputedStyle(update).opacity !== '1') return 'no update notice';
        const cx = r.left + r.width / 2;
        const cy = r.top + r.height / 2;
        // clear of the rounded corners
        const points = [[r.left + 16, cy], [r.right - 16, cy], [cx, r.top + 3], [cx, r.bottom - 3], [r.left + 16, r.top + 8], [r.right - 16, r.bottom - 8], [cx, cy]];
        const covered = points.filter(([x, y]) => !el.contains(document.elementFromPoint(x, y)));
        return covered.length ? `covered at ${JSON.stringify(covered)} by ${document.elementFromPoint(...covered[0])?.id}` : 'readable';
      });
      assert.equal(await readable(), 'readable');
      const ur = await page.$eval('#update-toast', (el) => el.getBoundingClientRect().toJSON());
      const tr = await page.$eval('#toast', (el) => el.getBoundingClientRect().toJSON());
      // The update notice lies in the card's kept strip, below the shell's own notice.
      assert.ok(ur.top >= tr.bottom, 'the update notice lies below the shell\'s notice');
      // A tab click (a render and the first save) keeps it.
      await page.click('.topNavBtn[data-tab="records"]');
      await page.waitForTimeout(6500);
      assert.equal(await readable(), 'readable');
      assert.equal(await storedText(page, 'hearthlog_state_recovery_v1'), '{"records":[{"id":"a"');
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
    }
  });
});

describe('routing', () => {
  test('top bar and sidebar tabs; the legal hub stores records; reload opens home', async () => {
    const b = await startPage();
    try {
      const { page } = b;
      await page.click('.topNavBtn[data-tab="records"]');
      await page.waitForSelector('.topNavBtn.active[data-tab="records"][aria-current="page"]');
      assert.ok(await page.$('.serviceContent > section.recordsSection > main.recordsMain'));
      assert.equal(await storedTab(page, 'records'), 'records');

      // The icon (hidden by the style sheet) still runs its button's action.
      await page.dispatchEvent('.topNavBtn[data-tab="cases"] .topNavIcon', 'click');
      await page.waitForSelector('.topNavBtn.active[data-tab="cases"]');
      assert.equal(await storedTab(page, 'cases'), 'cases');

      await page.click('.topNavBtnLegal');
      await page.waitForSelector('.legalSection .legalHub');
      assert.equal(await page.textContent('.legalHeroBadge'), '4월 오픈 예정');
      assert.equal(await page.$$eval('.legalInfoCard', (els) => els.length), 3);
      assert.equal(await storedTab(page, 'records'), 'records');

      await page.click('.sidebarIconBtn[data-tab="home"]');
      await page.waitForSelector('.homeFeedCard');
      assert.ok(await page.$('.sidebarIconBtn.active[data-tab="home"]'));

      await page.click('.topNavBtn[data-tab="cases"]');
      await page.waitForSelector('.topNavBtn.active[data-tab="cases"]');
      const tabLines = async () => (await logLines(page)).filter((l) => / tab -> /.test(l));
      await until(async () => (await tabLines()).length >= 5, 'five tab lines in the log');
      const lines = await logLines(page);
      assert.deepEqual(lines.filter((l) => / tab -> /.test(l)).map((l) => l.replace(/^\[.*?\] /, '')),
        ['tab -> records', 'tab -> cases', 'tab -> records', 'tab -> home', 'tab -> cases']);

      // The log lives in memory only: a reload starts it anew, on home.
      await page.reload();
      await page.waitForSelector('.homeFeedCard');
      await waitLoaded(page);
      assert.ok(await page.$('.homeFeedCard'), 'reload starts on home');
      assert.ok(!(await logLines(page)).some((l) => / tab -> /.test(l)));
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
    }
  });
});

describe('notices and log', () => {
  test('copying and clearing the log show notices; a notice hides after its time', async () => {
    const b = await startPage({ permissions: ['clipboard-read', 'clipboard-write'] });
    try {
      const { page } = b;
      await page.click('.topNavBtn[data-tab="records"]');
      await page.waitForSelector('.topNavBtn.active[data-tab="records"]');
      await until(async () => (await logLines(page)).some((l) => / tab -> records$/.test(l)), 'the tab line in the log');
      await addActionButton(page, 'open-logs', 'openLogs');
      await page.click('#openLogs');
      await page.waitForSelector('#logsModal[open]');
      const box = await page.textContent('#logBox');
      assert.match(box, /\] state loaded\n/);
      assert.match(box, /\] tab -> records$/);

      await page.click('#logsModal [data-action="copy-logs"]');
      await page.waitForSelector('#toast.show');
      assert.equal(await page.textContent('#toast .toastMsg'), '로그 복사');
      assert.equal(await page.evaluate(() => document.getElementById('toast').parentElement.id), 'logsModal',
        'the toast sits in the open dialog');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), box);
      assert.equal(await page.$eval('#toast .toastAct', (el) => el.hidden), true);

      await page.click('#logsModal [data-action="clear-logs"]');
      await page.waitForFunction(() => document.querySelector('#toast .toastMsg').textContent === '로그 비우기');
      assert.equal(await page.textContent('#logBox'), '');
      await page.waitForSelector('#toast:not(.show)', { state: 'attached', timeout: LIMITS.step });

      await page.click('#logsModal [data-action="close-logs"]');
      await page.waitForFunction(() => document.getElementById('toast').parentElement.classList.contains('container'));
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
    }
  });

  test('a failing action shows the error notice and one ERROR log line, and the page goes on', async () => {
    const b = await startPage({ permissions: [] });
    try {
      const { page } = b;
      // Without the clipboard permission the write fails.
      await addActionButton(page, 'copy-logs', 'copyLogs');
      await page.click('#copyLogs');
      await page.waitForFunction(() => document.querySelector('#toast.show .toastMsg')?.textContent === '오류 발생: 로그를 확인하세요');
      const lines = await logLines(page);
      assert.equal(lines.filter((l) => /\] ERROR /.test(l)).length, 1, lines.join('\n'));
      await page.click('.topNavBtn[data-tab="cases"]');
      await page.waitForSelector('.topNavBtn.active[data-tab="cases"]');
    } finally {
      await b.close();
    }
  });
});

describe('undo notice', () => {
  test('an undo notice offers 되돌리기, a plain notice after it drops the undo, the undo puts the record back', async () => {
    const b = await openBrowser();
    try {
      const { page } = b;
      await page.goto(baseUrl + 'seed');
      const record = {
        id: 'REC_seed_1', ts: '2026-03-02T01:00:00.000Z', storeType: '문서', lv: 'LV2',
        actor: { type: '학부모', name: '<b>김민원</b>' }, related: [], place: '교실', summary: '전화로 항의함',
      };
      await putStoredText(page,
        JSON.stringify({ v: 10, tab: 'records', selectedCaseId: null, records: [record], cases: {} }));
      await page.goto(baseUrl);
      await page.waitForSelector('.homeFeedCard');
      await waitLoaded(page);
      await page.click('.topNavBtn[data-tab="records"]');
      await page.waitForSelector('.recMini');
      // Texts from records are escaped where the page builds markup.
      assert.equal(await page.$('.recMini b'), null);

      const deleteAndConfirm = async () => {
        await page.click('.recMini [data-action="delete-record"]');
        await page.waitForSelector('#confirmModal[open]');
        await page.click('#confirmModal [data-action="confirm-yes"]');
        await page.waitForFunction(() => document.querySelector('#toast.show .toastMsg')?.textContent === '기록 삭제됨');
      };
      await deleteAndConfirm();
      assert.equal(await page.$('.recMini'), null);
      assert.deepEqual(await page.$eval('#toast .toastAct', (el) => [el.hidden, el.textContent]), [false, '되돌리기']);

      // A plain notice replaces it at once and takes the undo away.
      await addActionButton(page, 'clear-logs', 'clearLogs');
      await page.click('#clearLogs');
      await page.waitForFunction(() => document.querySelector('#toast .toastMsg').textContent === '로그 비우기');
      assert.equal(await page.$eval('#toast .toastAct', (el) => el.hidden), true);
      assert.equal(JSON.parse(await storedState(page)).records.length, 0);

      // Put back by a new delete's undo: the record returns once, the notice says so.
      await putStoredText(page,
        JSON.stringify({ v: 10, tab: 'records', selectedCaseId: null, records: [record], cases: {} }));
      await page.reload();
      await page.waitForSelector('.homeFeedCard');
      await waitLoaded(page);
      await page.click('.topNavBtn[data-tab="records"]');
      await page.waitForSelector('.recMini');
      await deleteAndConfirm();
      await dismissUpdateNotice(page);
      await page.click('#toast .toastAct');
      await page.waitForFunction(() => document.querySelector('#toast.show .toastMsg')?.textContent === '복구 완료');
      assert.equal(await page.$$eval('.recMini', (els) => els.length), 1);
      assert.deepEqual(JSON.parse(await storedState(page)).records.map((r) => r.id), ['REC_seed_1']);
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
    }
  });
});

describe('update notice', () => {
  test('the real check fails without a network: the notice keeps the error text, outside the shell', async () => {
    const b = await openBrowser();
    try {
      const { page } = b;
      await page.goto(baseUrl);
      await page.waitForFunction(() => document.getElementById('update-toast')?.textContent.startsWith('❌'), null, { timeout: LIMITS.step });
      const text = await page.textContent('#update-toast .updateToastText');
      assert.match(text, /^❌ 업데이트 실패 원인:\n\S/);
      assert.ok(!text.includes('No asset found for target'));
      const box = await page.$eval('#update-toast', (el) => ({
        parent: el.parentElement.tagName,
        opacity: getComputedStyle(el).opacity,
        position: getComputedStyle(el).position,
        insideApp: Boolean(el.closest('#app')),
      }));
      assert.deepEqual(box, { parent: 'BODY', opacity: '1', position: 'fixed', insideApp: false });
      // Renders leave it alone; it stays while the error shows.
      await page.click('.topNavBtn[data-tab="records"]');
      await page.waitForTimeout(3500);
      assert.equal(await page.textContent('#update-toast .updateToastText'), text);
      assert.equal(await page.$eval('#update-toast', (el) => getComputedStyle(el).opacity), '1');
      // A click puts it away and lets clicks through to what lies below.
      await dismissUpdateNotice(page);
      const hidden = await page.$eval('#update-toast', (el) => {
        const r = el.getBoundingClientRect();
        const below = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return { opacity: el.style.opacity, through: below !== el };
      });
      assert.deepEqual(hidden, { opacity: '0', through: true });
      // The error path asks no message box.
      const dialogs = await (await fetch(baseUrl + '__hearthlog/dialogs')).json();
      assert.ok(!dialogs.some((d) => d.cmd === 'dialog|message'), JSON.stringify(dialogs));
    } finally {
      await b.close();
    }
  });
});

describe('bad input', () => {
  test('rapid clicks, unknown actions and keys during renders keep the page and the state', async () => {
    const b = await startPage();
    try {
      const { page } = b;
      await page.click('.topNavBtn[data-tab="records"]');
      await page.waitForSelector('.topNavBtn.active[data-tab="records"]');
      await storedTab(page, 'records');
      const before = await storedState(page);
      await page.evaluate(() => {
        for (const name of ['no-such-action', 'constructor', '__proto__', 'hasOwnProperty', '', ' tab ']) {
          const btn = document.createElement('button');
          btn.setAttribute('data-action', name);
          btn.className = 'junkAction';
          document.querySelector('.serviceContent').appendChild(btn);
        }
        for (const btn of document.querySelectorAll('.junkAction')) btn.click();
      });
      // Tabs clicked as fast as events go, keys pressed between the renders.
      await page.evaluate(() => {
        const order = ['cases', 'legal', 'home', 'records', 'cases', 'legal'];
        for (let i = 0; i < 60; i += 1) {
          document.querySelector(`[data-route-tab="${order[i % order.length]}"]`).click();
          for (const key of ['Escape', 'Enter', ' ', 'Tab']) {
            window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
          }
        }
      });
      // A render keeps the focus where it was: on the legal tab, Enter
      // shows it again.
      await page.focus('.topNavBtn[data-tab="legal"]');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.topNavBtn.active[data-tab="legal"]');
      await page.waitForSelector('.legalHub');
      assert.deepEqual({ ...JSON.parse(await storedState(page)), tab: 'x' }, { ...JSON.parse(before), tab: 'x' });
      await page.click('.serviceLogo');
      await page.waitForSelector('.homeFeedCard');
      assert.deepEqual(b.errors, []);
    } finally {
      await b.close();
    }
  });
});

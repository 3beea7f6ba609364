// Browser test support for the record pages: the page served by hearthlog-bridge
// (as inside the desktop host, real native commands) or as plain files (a
// browser without the host), driven by headless Chromium.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, normalize, extname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { putStoredText, storedText } from './page_store.mjs';
import { LIMITS, until } from './limits.mjs';

export { LIMITS } from './limits.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..', '..');

function bridgePath() {
  const candidates = [process.env.HEARTHLOG_BRIDGE, join(repo, 'build', 'hearthlog-bridge')].filter(Boolean);
  const found = candidates.find((p) => existsSync(p));
  if (!found) throw new Error('hearthlog-bridge not found; set HEARTHLOG_BRIDGE');
  return found;
}

// hearthlog-bridge with its own data folders (so its own device key), or with
// those under `home` (kept). With `saveDir` the save dialog answers with the
// proposed name inside it.
export async function startBridge({ saveDir, home: givenHome } = {}) {
  const home = givenHome || mkdtempSync(join(tmpdir(), 'hl-records-'));
  const env = {
    ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
  };
  const args = ['--port', '0', ...(saveDir ? ['--save-dir', saveDir] : [])];
  const child = spawn(bridgePath(), args, { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`hearthlog-bridge ended with ${code}`)));
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => resolve(line.trim()));
    // Keep draining: the update check writes its status lines here.
    lines.on('line', () => {});
  });
  return {
    url,
    async stop() {
      child.kill('SIGTERM');
      if (!givenHome) rmSync(home, { recursive: true, force: true });
    },
  };
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.jpg': 'image/jpeg', '.png': 'image/png' };

// The built page as plain files on a loopback port: no host flag, no bridge.
export async function startPlainServer() {
  const dist = join(repo, 'dist');
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(dist, path === '/' ? 'index.html' : path);
    if (!file.startsWith(dist) || !existsSync(file)) file = join(dist, 'index.html');
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    res.end(readFileSync(file));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/`, stop: () => new Promise((r) => server.close(r)) };
}

// The page's console lines since its last load, for every page of a browser
// from launch(): start-up is over once one reads "state loaded" or "load failed".
const consoleOf = new WeakMap();
function watchConsole(page) {
  const log = { lines: [] };
  consoleOf.set(page, log);
  page.on('console', (msg) => log.lines.push(msg.text()));
  page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) log.lines = [];
  });
}

// Chromium whose contexts wait up to LIMITS.step for each action and watch
// their pages' console.
export async function launch() {
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const context = await newContext(...args);
    context.setDefaultTimeout(LIMITS.step);
    context.on('page', watchConsole);
    return context;
  };
  return browser;
}

// A fresh context (empty local storage) and a page in it, not yet opened.
// Its page errors gather in `errors`. The update check always fails at once
// with `updateFailure` (as "no release asset" unless given). `failSign` makes
// the native signer reject; `native.saveAnswer`, once set, is the save
// dialog's answer. `quota` (with `url`): the origin's storage quota in bytes,
// set before the page opens its store.
export async function newPage(browser, { failSign = false, viewport, quota, url, updateFailure = 'No asset found for target' } = {}) {
  const context = await browser.newContext({ locale: 'ko-KR', timezoneId: 'Asia/Seoul', ...(viewport ? { viewport } : {}) });
  const page = await context.newPage();
  if (quota !== undefined) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Storage.overrideQuotaForOrigin', { origin: new URL(url).origin, quotaSize: quota });
  }
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const native = { failSign };
  await page.route('**/__hearthlog/invoke', async (route) => {
    const body = JSON.parse(route.request().postData() || '{}');
    if (body.cmd === 'check_and_update') {
      return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: false, value: updateFailure }) });
    }
    if (body.cmd === 'dialog|save' && native.saveAnswer !== undefined) {
      return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value: native.saveAnswer }) });
    }
    if (body.cmd === 'sign_integrity_payload' && native.failSign) {
      return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: false, value: 'integrity sign failed: test' }) });
    }
    return route.continue();
  });
  return { page, context, errors, native };
}

// newPage, with the clipboard allowed, opened on `url` once start-up is over.
export async function openPage(browser, url, options = {}) {
  const opened = await newPage(browser, { ...options, url });
  await opened.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
  await opened.page.goto(url);
  await ready(opened.page);
  return opened;
}

// `count` phone-call records, an hour apart from 2026-01-01, sealed and
// signed with the bridge's device key by the page's own modules, calling the
// bridge from Node: ids `${idPrefix}${i}`, summaries `summary(i)`.
export async function sealThroughBridge(bridgeUrl, count, { idPrefix, summary }) {
  const invoke = async (cmd, args) => {
    const res = await fetch(new URL('__hearthlog/invoke', bridgeUrl), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ cmd, payload: args }),
    });
    const answer = await res.json();
    if (!answer.ok) throw answer.value;
    return answer.value;
  };
  globalThis.window = { __HEARTHLOG_HOST__: true, __HEARTHLOG_IPC__: { invoke } };
  try {
    const { setHost } = await import('../../src/core/host.js');
    const { globalHost } = await import('../../src/shell/globalhost.js');
    setHost(globalHost());
    const { createSealedRecord } = await import('../../src/core/seal.js');
    const records = [];
    for (let i = 0; i < count; i += 1) {
      records.push(await createSealedRecord({
        id: `${idPrefix}${i}`,
        ts: new Date(Date.UTC(2026, 0, 1) + i * 3600e3).toISOString(),
        storeType: '통화녹취', lv: 'LV3',
        actor: { type: '학부모', name: `${(i % 40) + 1}번 모` },
        related: [{ type: '학생', name: `학생${(i % 40) + 1}` }],
        place: '교실',
        summary: summary(i),
      }));
    }
    return records;
  } finally {
    delete globalThis.window;
  }
}

// Waits for the shell and for start-up to finish (its log line): up to
// LIMITS.heavy, as a start may read thousands of records.
export async function ready(page) {
  await page.waitForFunction(() => document.querySelector('[data-action="open-record-composer"]'));
  const log = consoleOf.get(page);
  if (!log) throw new Error('ready() needs a page of a browser from launch()');
  await until(() => log.lines.some((l) => l === 'state loaded' || l.startsWith('load failed')), 'the end of start-up', LIMITS.heavy, 20);
}

// The log as the logs dialog shows it, read in one turn of the page so that
// no render comes in between.
export async function logLines(page) {
  const text = await page.evaluate(() => {
    const content = document.querySelector('.serviceContent');
    const opener = document.createElement('button');
    opener.setAttribute('data-action', 'open-logs');
    content.insertBefore(opener, content.firstChild);
    opener.click();
    opener.remove();
    const modal = document.getElementById('logsModal');
    const shown = modal.open ? document.getElementById('logBox').textContent : null;
    modal.querySelector('[data-action="close-logs"]').click();
    return shown;
  });
  assert.notEqual(text, null, 'the logs dialog opened');
  return text.split('\n').filter(Boolean);
}

// Until the stored state has been loaded, saving is held back; tests that
// look at what was stored wait for the load's log line first.
export async function waitLoaded(page, limit = LIMITS.heavy) {
  await until(async () => (await logLines(page)).some((l) => /\] state loaded$/.test(l)), 'the stored state to load', limit, 200);
}

// Puts `state` as the stored state into the page store of `url`'s origin,
// from a page there; the caller then opens the page at `url`.
export async function seedState(page, url, state) {
  await page.goto(url + 'seed');
  await putStoredText(page, JSON.stringify(state));
}

export const stored = async (page) => JSON.parse((await storedText(page)) || 'null');

// The stored tab, once it is `tab`: a tab shows first and is stored and
// logged after that frame.
export async function storedTab(page, tab) {
  await until(async () => (await stored(page))?.tab === tab, `the stored tab ${tab}`);
  return (await stored(page)).tab;
}

// Waits until the notice reads `text` (the text stays after the notice hides),
// up to `timeout` ms: LIMITS.step, or LIMITS.heavy after work over thousands
// of records.
export async function waitToast(page, text, { timeout = LIMITS.step } = {}) {
  try {
    await page.waitForFunction((t) => document.querySelector('#toast .toastMsg')?.textContent === t, text, { timeout });
  } catch {
    const got = await page.textContent('#toast .toastMsg');
    throw new Error(`notice: expected ${JSON.stringify(text)}, got ${JSON.stringify(got)}`);
  }
}

// Waits until every running transition and animation that ends has ended,
// then for two frames: the page as it settles after a change.
export async function settled(page) {
  await page.evaluate(async () => {
    const running = () => document.getAnimations()
      .filter((a) => a.playState === 'running' && Number.isFinite(a.effect?.getComputedTiming().endTime));
    for (let list = running(), i = 0; list.length && i < 20; list = running(), i += 1) {
      await Promise.all(list.map((a) => a.finished.catch(() => {})));
    }
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
}

// Where the notice lies once it has settled in its host (dialog or shell):
// whether the box and its text are wholly inside the window and the host, and
// whether its text is what shows at its centre.
export async function noticePlacement(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(() => {
    const el = document.getElementById('toast');
    const msg = el.querySelector('.toastMsg');
    const box = el.getBoundingClientRect();
    const text = msg.getBoundingClientRect();
    // Its dialog, or the shell.
    const host = el.closest('dialog') || el.parentElement;
    const within = (a, b) => a.left >= b.left - 0.5 && a.top >= b.top - 0.5 && a.right <= b.right + 0.5 && a.bottom <= b.bottom + 0.5;
    const win = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const hit = document.elementFromPoint(text.left + text.width / 2, text.top + text.height / 2);
    return {
      host: host.id || host.classList[0],
      shown: el.classList.contains('show'),
      text: msg.textContent,
      inWindow: within(box, win) && within(text, win),
      inHost: within(box, host.getBoundingClientRect()) && within(text, box),
      onTop: el.contains(hit),
    };
  });
}

// The labels of the open dialog's buttons that the shown notice lies over.
export async function buttonsUnderNotice(page, dialog) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate((id) => {
    const n = document.getElementById('toast').getBoundingClientRect();
    return [...document.querySelectorAll(`#${id} button`)]
      .filter((b) => !b.closest('#toast') && b.getClientRects().length)
      .filter((b) => {
        const r = b.getBoundingClientRect();
        return r.left < n.right && n.left < r.right && r.top < n.bottom && n.top < r.bottom;
      })
      .map((b) => b.textContent.trim());
  }, dialog);
}

// Opens the composer and fills a sealable draft.
export async function fillComposer(page, { summary = '복도에서 학생 간 언쟁 발생', name = '학생3' } = {}) {
  await page.click('[data-action="open-record-composer"]');
  await page.fill('#recordSummary', summary);
  await page.selectOption('#recordActorRow select', '학생');
  await page.selectOption('#recordActorRow select.namePicker', name);
}

export async function sealFromComposer(page, opts) {
  await fillComposer(page, opts);
  await page.click('#btnSaveRecord');
  await page.waitForSelector('#signatureModal[open]');
  await page.click('#btnConfirmSignature');
  await page.waitForFunction(() => !document.querySelector('#signatureModal[open]'));
}

export async function openRecordsTab(page) {
  await page.click('[data-action="tab"][data-tab="records"]');
  await page.waitForSelector('.recordsPageShell');
}

// A suite's bridge and browser: started before its first test, ended after
// its last. `suite.bridge` and `suite.browser` are set once the suite runs.
export function startSuite(bridgeOptions) {
  const suite = { bridge: null, browser: null };
  before(async () => {
    [suite.bridge, suite.browser] = await Promise.all([startBridge(bridgeOptions), launch()]);
  });
  after(async () => {
    await suite.browser?.close();
    await suite.bridge?.stop();
  });
  return suite;
}

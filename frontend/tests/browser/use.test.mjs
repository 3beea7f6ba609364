// The page in use, by keyboard and by one who waits, in Chromium through
// hearthlog-bridge: the update notice that stays (the check failing) never
// covers the focused control and is put away from the keyboard; a restore of
// 1,000 signed records shows at once that it is under way and keeps drawing
// frames; start-up with 1,000 stored records says the records are loading,
// never that there are none; a place or storage detail dropped while its
// field has the focus stays dropped; the seal's outcome keeps its time from
// the frame that first shows it.
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  fillComposer, logLines, newPage, openRecordsTab, sealThroughBridge, seedState, startSuite, stored, waitLoaded, waitToast,
} from './records_harness.mjs';

const suite = startSuite();
const scratch = mkdtempSync(join(tmpdir(), 'hl-use-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

// As long as the real one without a network, so the notice is as large.
const FAILURE = '업데이트 실행 오류: HttpError: Could not resolve host: api.github.com (Couldn\'t resolve host name) '
  + 'while fetching https://api.github.com/repos/tallpines/hearthlog/releases/latest';

// A page whose update check fails (as without a network) and whose other
// calls reach the bridge.
const openFailingUpdate = (viewport = { width: 460, height: 680 }) =>
  newPage(suite.browser, { viewport, updateFailure: FAILURE });

const noticeShown = (page) => page.evaluate(() => {
  const el = document.getElementById('update-toast');
  return Boolean(el) && getComputedStyle(el).opacity === '1' && getComputedStyle(el).pointerEvents !== 'none';
});

async function waitFailureNotice(page) {
  await page.waitForFunction(() => document.querySelector('#update-toast .updateToastText')?.textContent.startsWith('❌'));
  assert.equal(await page.textContent('#update-toast .updateToastText'), `❌ 업데이트 실패 원인:\n${FAILURE}`);
}

// The focused control, and what shows at its centre once the frame is drawn.
const focusStop = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return resolve({ name: 'body' });
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const notice = document.getElementById('update-toast');
    resolve({
      name: el.getAttribute('aria-label') || el.getAttribute('data-action') || el.id || el.textContent.trim().slice(0, 20) || el.tagName,
      close: el.classList.contains('updateToastClose'),
      tab: el.getAttribute('data-tab') || '',
      covered: Boolean(hit && notice?.contains(hit) && !notice.contains(el)),
      self: Boolean(hit && (hit === el || el.contains(hit))),
    });
  }));
}));

describe('the update notice that stays', () => {
  for (const viewport of [{ width: 460, height: 680 }, { width: 1280, height: 800 }]) {
    it(`at ${viewport.width} × ${viewport.height}: the keyboard road never ends under it and reaches its "닫기"`, async () => {
      const { context, page, errors } = await openFailingUpdate(viewport);
      try {
        await seedState(page, suite.bridge.url, sampleState());
        await page.goto(suite.bridge.url);
        await waitLoaded(page);
        await waitFailureNotice(page);
        // Tab through the home tab, the records tab and the case builder, each
        // opened with Enter on its top-bar button.
        const covered = [];
        const notSelf = [];
        let closeStop = null;
        const visited = new Set(['home']);
        for (let i = 0; i < 160 && !closeStop; i += 1) {
          await page.keyboard.press('Tab');
          const stop = await focusStop(page);
          if (stop.covered) covered.push(stop.name);
          if (!stop.self && stop.name !== 'body') notSelf.push(stop.name);
          if (stop.close) {
            if (visited.size < 3) {
              // Not every tab seen yet: go on round the page.
              continue;
            }
            closeStop = stop;
            break;
          }
          if (stop.tab && !visited.has(stop.tab) && ['records', 'cases'].includes(stop.tab)) {
            visited.add(stop.tab);
            await page.keyboard.press('Enter');
          }
        }
        assert.deepEqual(covered, [], 'no focused control lies under the notice');
        assert.deepEqual(notSelf.filter((n) => n === '닫기'), []);
        assert.ok(closeStop, `the road reached the notice's close button (tabs seen: ${[...visited]})`);
        assert.ok(closeStop.self, 'the close button shows itself');
        assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineColor), 'rgb(10, 132, 255)');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => getComputedStyle(document.getElementById('update-toast')).opacity === '0');
        assert.equal(await noticeShown(page), false);
        // The focus stays on the page, not on the hidden button.
        assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest('#update-toast'))), false);
        assert.notEqual(await page.evaluate(() => document.activeElement?.tagName), 'BODY');
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  for (const viewport of [{ width: 460, height: 680 }, { width: 1280, height: 800 }]) {
    it(`at ${viewport.width} × ${viewport.height}: it is a polite status region, lies clear of the shell, and "설정" takes the click`, async () => {
      const { context, page, errors } = await openFailingUpdate(viewport);
      try {
        await page.goto(suite.bridge.url);
        await waitLoaded(page);
        await waitFailureNotice(page);
        const seen = await page.evaluate(() => new Promise((resolve) => {
          requestAnimationFrame(() => requestAnimationFrame(() => {
            const notice = document.getElementById('update-toast');
            const n = notice.getBoundingClientRect();
            const frame = document.querySelector('.appFrame').getBoundingClientRect();
            const settings = document.querySelector('[data-action="open-settings"]');
            const s = settings.getBoundingClientRect();
            const hit = document.elementFromPoint(s.left + s.width / 2, s.top + s.height / 2);
            // Every control of the shell, and the one its centre shows.
            const under = [...document.querySelector('.appFrame').querySelectorAll('button, input, select, textarea, a[href], summary')]
              .filter((el) => !el.closest('dialog') && el.getClientRects().length)
              .filter((el) => {
                const r = el.getBoundingClientRect();
                return r.left < n.right && n.left < r.right && r.top < n.bottom && n.top < r.bottom;
              })
              .map((el) => el.getAttribute('aria-label') || el.getAttribute('data-action') || el.tagName);
            resolve({
              role: notice.getAttribute('role'),
              live: notice.getAttribute('aria-live'),
              shown: getComputedStyle(notice).opacity,
              belowShell: n.top >= frame.bottom,
              under,
              settingsHit: Boolean(hit && settings.contains(hit)),
            });
          }));
        }));
        assert.deepEqual(seen, { role: 'status', live: 'polite', shown: '1', belowShell: true, under: [], settingsHit: true });
        await page.click('[data-action="open-settings"]', { timeout: 2000 });
        await page.waitForSelector('#settingsModal[open]');
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => !document.querySelector('#settingsModal[open]'));
        // Put away, it gives the strip back to the shell.
        await page.click('#update-toast .updateToastClose');
        await page.waitForFunction(() => {
          const card = document.querySelector('.container').getBoundingClientRect();
          return Math.abs(document.querySelector('.appFrame').getBoundingClientRect().bottom - card.bottom) < 1;
        });
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  it('Escape puts it away when no dialog is open; with one open it closes the dialog first', async () => {
    const { context, page, errors } = await openFailingUpdate();
    try {
      await page.goto(suite.bridge.url);
      await waitLoaded(page);
      await waitFailureNotice(page);
      // The notice steps aside while the focused settings button lies under it.
      await page.focus('[data-action="open-settings"]');
      const stop = await focusStop(page);
      assert.deepEqual([stop.covered, stop.self], [false, true]);
      await page.keyboard.press('Enter');
      await page.waitForSelector('#settingsModal[open]');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('#settingsModal[open]'));
      assert.equal(await noticeShown(page), true);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => getComputedStyle(document.getElementById('update-toast')).opacity === '0');
      // Gone, it takes no tab stop.
      assert.equal(await page.$eval('#update-toast .updateToastClose', (el) => el.hidden), true);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

// --- 1,000 signed records -----------------------------------------------------------

let signedStateMade = null;
// The page's own backup of them (written by the backup test, restored by the
// restore test).
const backupPath = join(scratch, 'backup_1000.json');

// Records sealed and signed with the bridge's device key by the page's own
// modules; made once, by the first test that needs them.
const signedState = () => {
  signedStateMade ||= makeSignedState();
  return signedStateMade;
};

async function makeSignedState() {
  const records = await sealThroughBridge(suite.bridge.url, 1000, {
    idPrefix: 'REC_use_',
    summary: (i) => `학부모가 전화로 지도 방식에 항의함 ${i}. 통화는 12분간 이어짐.`,
  });
  return { v: 10, tab: 'records', selectedCaseId: null, records, cases: {} };
}

function sampleState() {
  const record = (i) => ({
    id: `REC_tour_${i}`, ts: `2026-03-${String(10 + i).padStart(2, '0')}T01:00:00.000Z`, storeType: '문서', lv: 'LV2',
    actor: { type: '학부모', name: `${i}번 모` }, related: [], place: '교실', summary: `학부모 민원 통화 기록 ${i}`,
  });
  return { v: 10, tab: 'records', selectedCaseId: null, records: [1, 2, 3].map(record), cases: {} };
}

describe('long work', () => {
  it('a backup is busy from the click and says it is under way, with the record count', async () => {
    const { context, page, errors } = await openFailingUpdate();
    try {
      await seedState(page, suite.bridge.url, await signedState());
      // The save dialog answers with a path (the bridge's own answers nothing
      // without a save folder).
      const saved = backupPath;
      await page.route('**/__hearthlog/invoke', async (route) => {
        const body = JSON.parse(route.request().postData() || '{}');
        if (body.cmd === 'dialog|save') return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value: saved }) });
        return route.fallback();
      });
      await page.goto(suite.bridge.url);
      await waitLoaded(page);
      await waitFailureNotice(page);
      await page.click('#update-toast .updateToastClose');
      await page.click('[data-action="open-settings"]');
      const first = await page.evaluate(() => new Promise((resolve) => {
        const btn = document.querySelector('#settingsModal [data-action="backup"]');
        btn.click();
        requestAnimationFrame(() => resolve({
          busy: btn.getAttribute('aria-busy'),
          text: document.querySelector('#toast .toastMsg')?.textContent,
        }));
      }));
      assert.deepEqual(first, { busy: 'true', text: '백업 중 · 기록 1000개 서명' });
      await waitToast(page, '백업 파일 저장됨 ✅');
      assert.ok(existsSync(saved));
      assert.equal(await page.$eval('#settingsModal [data-action="backup"]', (el) => el.hasAttribute('aria-busy')), false);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('a restore of 1,000 records is busy from the click, counts its records and keeps drawing frames', async () => {
    const { context, page, errors } = await openFailingUpdate();
    try {
      await page.goto(suite.bridge.url);
      await waitLoaded(page);
      await waitFailureNotice(page);
      await page.click('#update-toast .updateToastClose');
      await page.click('[data-action="open-settings"]');
      await page.click('#settingsModal [data-action="open-restore"]');
      await page.setInputFiles('#restoreFile', backupPath);
      await waitToast(page, '백업 파일 선택됨');
      // The click, and in the frame after it the button and the notice; then
      // every frame until the restore's notice, with the count it shows.
      const seen = await page.evaluate(() => new Promise((resolve) => {
        const btn = document.querySelector('#restoreModal [data-action="do-restore"]');
        const msg = () => document.querySelector('#toast .toastMsg')?.textContent || '';
        const frames = [];
        const counts = new Set();
        let first = null;
        const t0 = performance.now();
        btn.click();
        const tick = () => {
          const text = msg();
          if (first === null) {
            first = { busy: btn.getAttribute('aria-busy'), disabled: btn.disabled, text, shown: document.getElementById('toast').classList.contains('show') };
          }
          frames.push(performance.now());
          const m = /기록 검증 (\d+)\/1000/.exec(text);
          if (m) counts.add(Number(m[1]));
          if (text.startsWith('복구 완료') || performance.now() - t0 > 240000) {
            const gaps = frames.slice(1).map((t, i) => t - frames[i]);
            resolve({ first, frames: frames.length, counts: [...counts], longestGap: Math.max(0, ...gaps), text });
          } else {
            requestAnimationFrame(tick);
          }
        };
        requestAnimationFrame(tick);
      }));
      assert.deepEqual(seen.first, { busy: 'true', disabled: true, text: '복구 중 · 백업 파일 확인', shown: true });
      assert.match(seen.text, /^복구 완료 · 서명확인 · 검증 1000 · 레거시 0 · 외부 0 · 경고 0$/);
      // The count moved on while the records were verified, frame after frame.
      assert.ok(seen.counts.length >= 3, `counts seen: ${seen.counts}`);
      assert.ok(seen.counts.some((c) => c > 0 && c < 1000), `counts seen: ${seen.counts}`);
      // The page drew all along: the old restore held it from its start to
      // its end. (A loaded machine stretches every task, so the bound is
      // loose; the 100 ms goal is the benchmark's, bench/backup_restore.mjs.)
      assert.ok(seen.longestGap < 4000, `longest time without a frame: ${seen.longestGap.toFixed(0)} ms`);
      assert.equal((await stored(page)).records.length, 1000);
      // Undone, it says so in words of its own.
      await page.click('#toast .toastAct');
      await waitToast(page, '복구를 취소하고 이전 데이터로 되돌렸어요');
      assert.equal((await stored(page)).records.length, 0);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('start-up', () => {
  it('with 1,000 stored records the records tab says they are loading, never that there are none', async () => {
    const { context, page, errors } = await openFailingUpdate();
    try {
      await seedState(page, suite.bridge.url, await signedState());
      // Every state of the records tab as the page draws it, from the start.
      await page.addInitScript(() => {
        window.__shown = [];
        new MutationObserver(() => {
          const list = document.querySelector('.recordsListScroll');
          if (!list) return;
          const count = document.querySelector('.recFilterCount')?.textContent || '';
          const text = `${count} | ${list.querySelector('.empty')?.textContent || (list.querySelector('.recMini') ? 'cards' : '')}`;
          if (window.__shown.at(-1) !== text) window.__shown.push(text);
        }).observe(document, { subtree: true, childList: true, characterData: true });
      });
      await page.goto(suite.bridge.url);
      await page.click('.topNavBtn[data-tab="records"]');
      await waitLoaded(page);
      await page.waitForSelector('.recMini');
      const shown = await page.evaluate(() => window.__shown);
      assert.ok(!shown.some((s) => s.includes('아직 증거가 없어요.') || s.startsWith('총 0개')), shown.join('\n'));
      assert.equal(shown[0], '불러오는 중… | 저장된 증거를 불러오는 중이에요.', shown.join('\n'));
      assert.equal(shown.at(-1), '총 1000개 | cards');
      assert.ok((await logLines(page)).some((l) => / state loaded$/.test(l)));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('a hidden detail', () => {
  it('choosing another place or storage form with the focus still in the detail field empties the detail', async () => {
    const { context, page, errors } = await openFailingUpdate();
    try {
      await page.goto(suite.bridge.url);
      await waitLoaded(page);
      for (const [select, field, listed, typedLater] of [
        ['placeText', 'placeOther', '복도', '도서관 창고'],
        ['storeTypeText', 'storeOther', '문자', '수첩 사본'],
      ]) {
        await fillComposer(page);
        const sel = `#recordComposerModal select[data-field="${select}"]`;
        const detail = `#recordComposerModal input[data-field="${field}"]`;
        await page.selectOption(sel, '기타');
        await page.fill(detail, '연구실');
        // The select changes while the detail field keeps the focus.
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-field')), field);
        await page.selectOption(sel, listed);
        await page.selectOption(sel, '기타');
        assert.equal(await page.inputValue(detail), '');
        await page.click('#btnSaveRecord');
        await waitToast(page, field === 'placeOther' ? '장소 상세(기타)를 입력하세요' : '보관형태 상세(기타)를 입력하세요');
        assert.equal(await page.$('#signatureModal[open]'), null);
        await page.fill(detail, typedLater);
        await page.click('#btnSaveRecord');
        await page.waitForSelector('#signatureModal[open]');
        await page.click('#btnConfirmSignature');
        await page.waitForFunction(() => !document.querySelector('#signatureModal[open]'));
        await page.waitForFunction(() => !document.querySelector('#signSuccessModal[open]'));
        const [record] = (await stored(page)).records;
        assert.equal(record[field], typedLater);
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('the seal\'s outcome', () => {
  it('the success dialog and the notice keep their time from the frame that first shows them', async () => {
    const { context, page, errors } = await openFailingUpdate();
    try {
      await page.goto(suite.bridge.url);
      await waitLoaded(page);
      // A page that is slow to draw: the frame after the dialog opens comes
      // 800 ms late. Each open time is taken from the first frame after it.
      await page.evaluate(() => {
        window.__times = {};
        const firstFrame = (name) => requestAnimationFrame(() => { window.__times[name] = performance.now(); });
        new MutationObserver((changes) => {
          for (const c of changes) {
            const t = c.target;
            if (t.id === 'signSuccessModal' && c.attributeName === 'open') {
              if (t.open) {
                const until = performance.now() + 800;
                while (performance.now() < until) { /* busy */ }
                firstFrame('dialogShown');
              } else if (window.__times.dialogShown) window.__times.dialogClosed = performance.now();
            }
            if (t.id === 'toast' && c.attributeName === 'class') {
              const text = t.querySelector('.toastMsg')?.textContent || '';
              if (!text.startsWith('봉인 완료')) continue;
              if (t.classList.contains('show') && !window.__times.toastShownAsked) {
                window.__times.toastShownAsked = true;
                firstFrame('toastShown');
              } else if (!t.classList.contains('show') && window.__times.toastShown) window.__times.toastHidden = performance.now();
            }
          }
        }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['open', 'class'] });
      });
      await fillComposer(page);
      await page.click('#btnSaveRecord');
      await page.waitForSelector('#signatureModal[open]');
      await page.click('#btnConfirmSignature');
      await page.waitForFunction(() => window.__times.dialogClosed && window.__times.toastHidden, null, { timeout: 30000 });
      const t = await page.evaluate(() => window.__times);
      assert.ok(t.dialogClosed - t.dialogShown >= 1890, `success dialog shown ${(t.dialogClosed - t.dialogShown).toFixed(0)} ms`);
      assert.ok(t.toastHidden - t.toastShown >= 1190, `notice shown ${(t.toastHidden - t.toastShown).toFixed(0)} ms`);
      assert.match(await page.textContent('#toast .toastMsg'), /^봉인 완료 ✅ 기기서명 확인$/);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

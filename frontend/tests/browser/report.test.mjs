// The case report in headless Chromium through hearthlog-bridge: the picker
// of the print sub-tab, the A4 preview, and the PDF written by the real
// export_case_pdf into the bridge's save folder, checked with poppler.
//
//   HEARTHLOG_BRIDGE=path/to/hearthlog-bridge node --test tests/browser/report.test.mjs
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launch, newPage, waitToast } from './records_harness.mjs';
import { caseState, flat, pdfFonts, pdfText, startSavingBridge, storeState } from './report_harness.mjs';

let bridge;
let browser;

before(async () => {
  bridge = await startSavingBridge();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await bridge?.stop();
});

// Offline: the update check answers at once.
const openPage = (viewport = { width: 460, height: 680 }) => newPage(browser, { viewport });

async function openPrintTab(page) {
  await page.click('.topNavBtn[data-tab="cases"]');
  await page.click('[data-action="switch-case-tab"][data-case-tab="print"]');
  await page.waitForSelector('.paperPickList');
}

const shownHash = (page) => page.$eval('#paperModal .paperGrid .paperV code', (el) => el.textContent);

describe('case report', () => {
  test('picker search keeps blanks, caret and a Hangul composition; the list follows each keystroke', async () => {
    const { context, page, errors } = await openPage();
    try {
      const state = caseState({
        count: 3,
        extraCases: [
          { id: 'CASE_b', title: '급식실 소란', query: '점심 시간', createdAt: '2026-02-01T00:00:00.000Z' },
          { id: 'CASE_c', title: '교실 복도 민원', query: '', status: '종결' },
        ],
      });
      await storeState(page, bridge.url, state);
      await openPrintTab(page);
      const items = () => page.$$eval('.paperPickItem', (els) => els.map((el) => el.dataset.id));
      // Newest record first; cases without records after.
      assert.deepEqual((await items())[0], 'CASE_report');
      assert.deepEqual((await items()).sort(), ['CASE_b', 'CASE_c', 'CASE_report']);
      assert.match(await page.textContent('.paperPickItem[data-id="CASE_report"]'), /3개 증거/);

      await page.click('.paperPickSearch');
      await page.keyboard.type('복도 ');
      assert.equal(await page.inputValue('.paperPickSearch'), '복도 ');
      assert.deepEqual((await items()).sort(), ['CASE_c', 'CASE_report']);
      const cdp = await context.newCDPSession(page);
      await cdp.send('Input.imeSetComposition', { text: 'ㅇ', selectionStart: 1, selectionEnd: 1 });
      await cdp.send('Input.imeSetComposition', { text: '어', selectionStart: 1, selectionEnd: 1 });
      await cdp.send('Input.imeSetComposition', { text: '언', selectionStart: 1, selectionEnd: 1 });
      await cdp.send('Input.insertText', { text: '언' });
      const field = await page.$eval('.paperPickSearch', (el) => ({
        value: el.value, caret: el.selectionStart, focused: document.activeElement === el,
      }));
      assert.deepEqual(field, { value: '복도 언', caret: 4, focused: true });
      assert.deepEqual(await items(), ['CASE_report']);
      await page.keyboard.type('zz');
      assert.equal(await page.textContent('.paperPickList .empty'), '검색 결과가 없어요.');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('preview and PDF: the file holds the title, the summaries and the hash the preview shows', async () => {
    const { page, context, errors } = await openPage({ width: 1280, height: 800 });
    try {
      await storeState(page, bridge.url, caseState({ count: 6 }));
      await openPrintTab(page);
      await page.click('.paperPickItem[data-id="CASE_report"]');
      await page.waitForSelector('#paperModal[open] .paperContent');
      const opened = await shownHash(page);
      assert.match(opened, /^[0-9a-f]{64}$/);
      assert.equal(await page.textContent('#paperModal .paperTitle'), '3/18 복도 언쟁 — 사실관계·기록·내 조치 로그 정리서');
      assert.equal(await page.$('#paperModal .advisorBlock:has-text("숨긴 가이드 제목")'), null, 'dismissed guides stay out of the preview');
      assert.equal(await page.$$eval('style#paperStyles', (els) => els.length), 1);

      // Nothing changed since the opening: the PDF carries the hash on screen.
      await page.click('#paperModal [data-action="print-paper"]');
      await waitToast(page, 'PDF 저장 완료');
      assert.equal(await shownHash(page), opened, 'the preview keeps its hash');
      assert.ok(await page.$('#paperModal[open]'), 'the preview stays open');

      const file = join(bridge.saves, '3 18 복도 언쟁__사건보고서.pdf');
      assert.ok(existsSync(file), 'saved under the proposed, safe name');
      const text = flat(pdfText(file));
      for (const want of ['3/18복도언쟁—상황경위및기록정리서', '기록0:학부모가전화로담임교체를요구함',
        '기록5:학부모가전화로담임교체를요구함', '교감보고', '숨긴가이드제목', opened]) {
        assert.ok(text.includes(want), `the PDF holds ${want}`);
      }
      const fonts = pdfFonts(file);
      assert.ok(fonts.length > 0);
      assert.deepEqual(fonts.filter((f) => !f.embedded), [], 'every font is embedded');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a case changed while its preview is open: the new hash shows before the PDF is written, and the notice says so', async () => {
    const { page, context, errors } = await openPage({ width: 1280, height: 800 });
    try {
      // The case is the open one, so that the workspace's actions take it.
      await storeState(page, bridge.url, { ...caseState({ count: 4, title: '바뀐 사건', id: 'CASE_moved' }), selectedCaseId: 'CASE_moved' });
      await openPrintTab(page);
      await page.click('.paperPickItem[data-id="CASE_moved"]');
      await page.waitForSelector('#paperModal[open] .paperContent');
      const opened = await shownHash(page);
      // A record leaves the case while the preview is open (its action, as
      // the case workspace issues it).
      await page.evaluate(() => {
        const b = document.createElement('button');
        b.setAttribute('data-action', 'remove-record-from-case');
        b.dataset.id = 'REC_000003_report';
        document.querySelector('#paperModal .paperViewport').append(b);
        b.click();
      });
      await page.click('#confirmModal [data-action="confirm-yes"]');
      await waitToast(page, '묶음에서 제외됨');
      assert.equal(await shownHash(page), opened, 'a render keeps the hash of the opening');

      // What the preview shows at the moment the PDF is asked for.
      let atExport = null;
      await page.route('**/__hearthlog/invoke', async (route) => {
        if (JSON.parse(route.request().postData() || '{}').cmd === 'export_case_pdf') atExport = await shownHash(page);
        return route.fallback();
      });
      await page.click('#paperModal [data-action="print-paper"]');
      await waitToast(page, 'PDF 저장 완료 · 미리보기를 연 뒤 사건이 바뀌어 해시를 새로 계산했어요. 미리보기와 PDF의 해시는 같아요.');
      const now = await shownHash(page);
      assert.match(now, /^[0-9a-f]{64}$/);
      assert.notEqual(now, opened);
      assert.equal(atExport, now, 'the new hash was on screen before the PDF was written');
      const text = flat(pdfText(join(bridge.saves, '바뀐 사건__사건보고서.pdf')));
      assert.ok(text.includes(now), 'the PDF holds the hash on screen');
      assert.ok(!text.includes(opened));
      assert.ok(!text.includes('기록3:'), 'the removed record is not in the PDF');

      // Saved again with nothing changed: the same hash, the plain notice.
      await page.click('#paperModal [data-action="print-paper"]');
      await waitToast(page, 'PDF 저장 완료');
      assert.equal(await shownHash(page), now);
      assert.ok(flat(pdfText(join(bridge.saves, '바뀐 사건__사건보고서.pdf'))).includes(now));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a native failure shows its text and keeps the preview open; Escape closes it and a new opening hashes anew', async () => {
    const { page, context } = await openPage();
    try {
      await storeState(page, bridge.url, caseState({ count: 2, title: '막힌 저장 사건', id: 'CASE_block' }));
      // A folder where the file should go: the native render cannot create it.
      mkdirSync(join(bridge.saves, '막힌 저장 사건__사건보고서.pdf'), { recursive: true });
      await openPrintTab(page);
      await page.click('.paperPickItem[data-id="CASE_block"]');
      await page.waitForSelector('#paperModal[open]');
      const first = await shownHash(page);
      await page.click('#paperModal [data-action="print-paper"]');
      await page.waitForFunction(() => document.querySelector('#toast .toastMsg')?.textContent.startsWith('PDF 저장 실패: '));
      assert.match(await page.textContent('#toast .toastMsg'), /^PDF 저장 실패: \S/);
      assert.ok(await page.$('#paperModal[open]'));

      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('#paperModal[open]'));
      await page.click('.paperPickItem[data-id="CASE_block"]');
      await page.waitForSelector('#paperModal[open]');
      assert.notEqual(await shownHash(page), first);
      await page.click('#paperModal [data-action="close-paper"]');
      await page.waitForFunction(() => !document.querySelector('#paperModal'));
    } finally {
      await context.close();
    }
  });

  test('bad input: hostile texts, records without seals, odd guides and steps render escaped and export', async () => {
    const { page, context, errors } = await openPage();
    try {
      const hostile = '<img src=x onerror="window.__owned=1">';
      const state = caseState({ count: 2, title: `악성 ${hostile}`, id: 'CASE_bad' });
      const c = state.cases.CASE_bad;
      state.records.push({ id: 'REC_bare', ts: 'not a time', summary: hostile, actor: { type: hostile, name: hostile } });
      c.recordIds.push('REC_bare', 'REC_missing');
      c.advisors.push({ title: '', body: hostile, level: 'odd', tags: [hostile], state: 'active' });
      c.steps.push({ id: 'STEP_empty', ts: '', name: '', note: '', text: '' }, { name: hostile });
      c.query = hostile;
      await storeState(page, bridge.url, state);
      await openPrintTab(page);
      await page.click('.paperPickItem[data-id="CASE_bad"]');
      await page.waitForSelector('#paperModal[open] .paperContent');
      assert.equal(await page.$('#paperModal img'), null);
      assert.equal(await page.evaluate(() => window.__owned), undefined);
      await page.click('#paperModal [data-action="print-paper"]');
      await waitToast(page, 'PDF 저장 완료');
      const files = ['악성 img src=x onerror= window.__owned=1 __사건보고서.pdf'];
      assert.ok(existsSync(join(bridge.saves, files[0])), 'the unsafe characters became blanks');
      assert.ok(flat(pdfText(join(bridge.saves, files[0]))).includes(flat(hostile)));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

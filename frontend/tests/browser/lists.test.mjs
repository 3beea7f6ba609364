// Long lists in a browser: the records list, the case timeline and the report
// picker drawn in chunks as they scroll, and renders that keep the nodes of
// the parts they did not change.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, ready, seedState, waitLoaded, openRecordsTab, waitToast, startSuite } from './records_harness.mjs';

const suite = startSuite();

const COUNT = 1200;
const pad = (i) => String(i).padStart(4, '0');
// Legacy records (the page seals them on loading), one every half hour; the
// newest is REC_1199, the oldest REC_0000.
function records(n = COUNT) {
  const places = ['교실', '복도', '급식실'];
  return Array.from({ length: n }, (_, i) => ({
    id: `REC_${pad(i)}`,
    ts: new Date(Date.UTC(2025, 0, 1) + i * 1800e3).toISOString(),
    storeType: '전화', storeOther: '', lv: 'LV2',
    actor: { type: '학생', name: `학생${(i % 30) + 1}` },
    related: [],
    place: places[i % 3], placeOther: '',
    summary: `${places[i % 3]}에서 언쟁 표식${pad(i)}번 발생`,
  }));
}

async function openWith(state) {
  const { page, context, errors } = await openPage(suite.browser, suite.bridge.url, { viewport: { width: 460, height: 680 } });
  await seedState(page, suite.bridge.url, state);
  await page.goto(suite.bridge.url);
  await ready(page);
  await waitLoaded(page);
  return { page, context, errors };
}

const frames = (page, n = 2) => page.evaluate((k) => new Promise((resolve) => {
  let left = k;
  const step = () => (left-- > 0 ? requestAnimationFrame(step) : resolve());
  requestAnimationFrame(step);
}), n);

// Scrolls `box` to its end, a screen a frame, until it no longer moves.
async function scrollToEnd(page, box) {
  await page.evaluate((sel) => new Promise((resolve) => {
    const el = document.querySelector(sel);
    let still = 0;
    const step = () => {
      const before = el.scrollTop;
      el.scrollTop = el.scrollHeight;
      still = el.scrollTop === before ? still + 1 : 0;
      if (still > 3) resolve();
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }), box);
  await frames(page);
}

// Whether the element lies (at least partly) inside the scrolling box.
const inView = (page, sel, box) => page.evaluate(([s, b]) => {
  const el = document.querySelector(s);
  if (!el) return false;
  const r = el.getBoundingClientRect();
  const v = document.querySelector(b).getBoundingClientRect();
  return r.bottom > v.top && r.top < v.bottom;
}, [sel, box]);

const cardCount = (page) => page.$$eval('.recordsListScroll .recMini', (els) => els.length);

describe('records list', () => {
  it('draws a few screens at a time, reaches the last record, and the filter finds one far down', async () => {
    const { page, context, errors } = await openWith({ v: 10, tab: 'home', records: records(), cases: {} });
    await openRecordsTab(page);
    assert.equal(await page.textContent('.recFilterCount'), `총 ${COUNT}개`);
    assert.equal(await page.textContent('.recordsListCard .countPill'), String(COUNT));
    const first = await cardCount(page);
    assert.ok(first >= 20 && first <= 100, `cards drawn up front: ${first}`);
    assert.equal(await page.getAttribute('.recordsListScroll .recMini', 'data-record-id'), 'REC_1199');
    // What is not drawn stands as a few boxes, not one per chunk.
    const boxes = await page.$eval('.recordsListScroll', (el) => el.children.length);
    assert.ok(boxes <= 5, `boxes in the list up front: ${boxes}`);
    // A jump to the middle draws the cards there, with the list's height kept.
    const height = await page.$eval('.recordsListScroll', (el) => el.scrollHeight);
    await page.$eval('.recordsListScroll', (el) => { el.scrollTop = el.scrollHeight / 2; });
    await frames(page);
    const middle = await page.$$eval('.recordsListScroll .recMini', (els) => {
      const v = document.querySelector('.recordsListScroll').getBoundingClientRect();
      return els.filter((e) => { const r = e.getBoundingClientRect(); return r.bottom > v.top && r.top < v.bottom; })
        .map((e) => Number(e.dataset.recordId.slice(4)));
    });
    assert.ok(middle.length > 0 && middle.every((n) => n > 300 && n < 900), `cards in view mid-list: ${middle}`);
    assert.ok(Math.abs(await page.$eval('.recordsListScroll', (el) => el.scrollHeight) - height) < height * 0.2);

    await scrollToEnd(page, '.recordsListScroll');
    assert.ok(await inView(page, '.recMini[data-record-id="REC_0000"]', '.recordsListScroll'), 'the oldest record shows at the end');
    const atEnd = await cardCount(page);
    assert.ok(atEnd <= 200, `cards in the page at the end: ${atEnd}`);
    assert.equal(await page.$('.recMini[data-record-id="REC_1199"]'), null, 'the first chunk was emptied far out of view');
    // Back to the top: the first cards are drawn again, in order.
    await page.evaluate(() => { document.querySelector('.recordsListScroll').scrollTop = 0; });
    await frames(page);
    assert.ok(await inView(page, '.recMini[data-record-id="REC_1199"]', '.recordsListScroll'));
    const order = await page.$$eval('.recordsListScroll .recMini', (els) => els.map((e) => e.dataset.recordId));
    assert.deepEqual(order.slice(0, 3), ['REC_1199', 'REC_1198', 'REC_1197']);

    await page.fill('#mfKw', '표식0007번');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.recFilterCount')?.textContent === `필터 1/${1200}`);
    assert.deepEqual(await page.$$eval('.recordsListScroll .recMini', (els) => els.map((e) => e.dataset.recordId)), ['REC_0007']);
    await page.click('.recMini[data-record-id="REC_0007"] [data-action="view-record"]');
    await page.waitForSelector('#recordModal[open]');
    assert.match(await page.textContent('#recordModal .recordHeroTitle'), /표식0007번/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('opening a dialog, a notice or typing in a draft keeps the list nodes and scroll; a filter replaces them', async () => {
    const { page, context, errors } = await openWith({ v: 10, tab: 'home', records: records(300), cases: {} });
    await openRecordsTab(page);
    await page.evaluate(() => {
      const box = document.querySelector('.recordsListScroll');
      box.scrollTop = 2400;
      window.__list = box;
      window.__card = box.querySelector('.recMini');
      window.__filter = document.querySelector('#mfKw');
    });
    await frames(page);
    const scrolled = await page.evaluate(() => window.__list.scrollTop);
    const kept = () => page.evaluate(() => ({
      list: document.querySelector('.recordsListScroll') === window.__list,
      card: window.__card.isConnected,
      filter: document.querySelector('#mfKw') === window.__filter,
      scrollTop: window.__list.scrollTop,
    }));

    await page.click('[data-action="open-record-composer"]');
    await page.waitForSelector('#recordComposerModal[open]');
    await page.fill('#recordSummary', '복도에서 언쟁');
    await page.click('#recordComposerModal [data-action="set-record-now"]');
    await waitToast(page, '사건시각: 지금');
    assert.equal(await page.inputValue('#recordSummary'), '복도에서 언쟁');
    assert.deepEqual(await kept(), { list: true, card: true, filter: true, scrollTop: scrolled });
    await page.click('#recordComposerModal [data-action="close-record-composer"]');
    await page.waitForFunction(() => !document.querySelector('#recordComposerModal[open]'));
    // A card in view (clicking one out of view would scroll the list).
    const shownId = await page.evaluate(() => {
      const v = window.__list.getBoundingClientRect();
      return [...window.__list.querySelectorAll('.recMini')]
        .find((c) => c.getBoundingClientRect().top >= v.top && c.getBoundingClientRect().bottom <= v.bottom)?.dataset.recordId;
    });
    await page.click(`.recMini[data-record-id="${shownId}"] [data-action="view-record"]`);
    await page.waitForSelector('#recordModal[open]');
    await page.click('#recordModal [data-record-modal-tab="history"]');
    await page.click('#recordModal [data-action="close-record"]');
    assert.deepEqual(await kept(), { list: true, card: true, filter: true, scrollTop: scrolled });

    // Typing a filter draft does not render; applying it draws a new list.
    await page.fill('#mfKw', '복도');
    assert.equal((await kept()).list, true);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /^필터 100\//.test(document.querySelector('.recFilterCount')?.textContent || ''));
    assert.equal(await page.evaluate(() => window.__card.isConnected), false);
    assert.equal(await page.inputValue('#mfKw'), '복도');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('drawing parts on scroll loses nothing typed or focused, an input-method composition included', async () => {
    const { page, context, errors } = await openWith({ v: 10, tab: 'home', records: records(600), cases: {} });
    await openRecordsTab(page);
    const cdp = await context.newCDPSession(page);
    await page.focus('#mfKw');
    await page.keyboard.type('언쟁 ');
    await cdp.send('Input.imeSetComposition', { text: 'ㅂ', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.imeSetComposition', { text: '보', selectionStart: 1, selectionEnd: 1 });
    for (const top of [3000, 9000, 20000]) {
      await page.evaluate((t) => { document.querySelector('.recordsListScroll').scrollTop = t; }, top);
      await frames(page);
    }
    await cdp.send('Input.imeSetComposition', { text: '복', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.insertText', { text: '복' });
    assert.equal(await page.inputValue('#mfKw'), '언쟁 복');
    assert.deepEqual(await page.evaluate(() => [document.activeElement?.id, document.activeElement?.selectionStart]), ['mfKw', 4]);
    assert.ok(await page.$$eval('.recordsListScroll .recMini', (els) => els.length) > 0);

    // A focused card button stays in the page (and focused) while its chunk
    // scrolls far out of view.
    await page.evaluate(() => { document.querySelector('.recordsListScroll').scrollTop = 0; });
    await frames(page);
    await page.focus('.recMini[data-record-id="REC_0599"] [data-action="copy-record"]');
    await scrollToEnd(page, '.recordsListScroll');
    assert.equal(await page.evaluate(() => document.activeElement?.closest('.recMini')?.dataset.recordId), 'REC_0599');
    await page.keyboard.press('Enter');
    await waitToast(page, '복사');
    const copied = JSON.parse(await page.evaluate(() => navigator.clipboard.readText()));
    assert.equal(copied.id, 'REC_0599');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('case timeline and report picker', () => {
  it('a case of 300 records and 60 cases: both lists reach their end and the picker search finds the last', async () => {
    const recs = records(300);
    const cases = {
      CASE_BIG: {
        id: 'CASE_BIG', title: '큰 사건', createdAt: '2026-02-01T00:00:00.000Z', query: '', actors: [],
        recordIds: recs.map((r) => r.id),
      },
    };
    for (let i = 0; i < 60; i += 1) {
      const id = `CASE_${pad(i)}`;
      cases[id] = { id, title: `사건 제목${pad(i)}`, createdAt: new Date(Date.UTC(2025, 5, 1) + i * 864e5).toISOString(), recordIds: [recs[i].id] };
    }
    const { page, context, errors } = await openWith({ v: 10, tab: 'home', records: recs, cases });
    await page.click('[data-action="tab"][data-tab="cases"]');
    await page.click('.caseCommandDeck [data-case-tab="list"]');
    await page.click('.caseList .item [data-action="select-case"][data-id="CASE_BIG"]');
    await page.waitForSelector('.timeline .tItem');
    const drawn = await page.$$eval('.timeline .tItem', (els) => els.length);
    assert.ok(drawn >= 20 && drawn <= 100, `timeline cards drawn up front: ${drawn}`);
    await scrollToEnd(page, '.caseTimelineScroll');
    // Oldest first: the newest record closes the timeline, under its day.
    assert.ok(await inView(page, '.tCard [data-action="view-timeline"][data-id="REC_0299"]', '.caseTimelineScroll'));
    const lastDay = await page.$$eval('.tDay .pill', (els) => els.at(-1).textContent);
    assert.equal(lastDay, '2025. 01. 07. (화)');
    await page.click('.tCard [data-action="view-timeline"][data-id="REC_0299"]');
    await page.waitForSelector('#timelineDetailModal[open]');
    await page.keyboard.press('Escape');

    await page.click('[data-action="clear-case"]');
    await page.click('.caseCommandDeck [data-case-tab="print"]');
    await page.waitForSelector('.paperPickList .paperPickItem');
    const picks = await page.$$eval('.paperPickItem', (els) => els.length);
    assert.ok(picks < 61, `picker items drawn up front: ${picks}`);
    await scrollToEnd(page, '.paperPickList');
    assert.equal(await page.$$eval('.paperPickItem', (els) => els.at(-1)?.dataset.id), 'CASE_0000');
    await page.fill('.paperPickSearch', '제목0001');
    assert.deepEqual(await page.$$eval('.paperPickItem', (els) => els.map((e) => e.dataset.id)), ['CASE_0001']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

// The user's place across rebuilds, in Chromium through hearthlog-bridge: the
// focus (with caret and selection) after keyboard actions, the focus given
// back to a dialog's opener, and the scroll position of the scrolled areas.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { newPage, ready, seedState, waitLoaded, waitToast, startSuite } from './records_harness.mjs';

const suite = startSuite();

const S3 = { type: '학생', name: '학생3' };
const rec = (i) => ({
  id: `R${String(i).padStart(2, '0')}`,
  ts: new Date(Date.UTC(2026, 2, 1 + i, 1)).toISOString(),
  storeType: '문서', storeOther: '', lv: 'LV2', actor: S3, related: [], place: '복도', placeOther: '',
  summary: `복도 언쟁 ${i}번째 기록: 학생3이 큰 소리로 항의함`,
});
const RECORDS = Array.from({ length: 16 }, (_, i) => rec(i + 1));
const CASE = {
  id: 'CASE_1', title: '복도 언쟁 사건', actors: [S3], onlyMainActor: false, sensFilter: 'any', status: '진행중',
  createdAt: '2026-03-20T00:00:00.000Z', steps: [], advisors: [], query: '복도 언쟁', timeFrom: '', timeTo: '',
  maxResults: 80, recordIds: RECORDS.map((r) => r.id), scoreByRecordId: {}, componentsByRecordId: {},
};
const STATE = { v: 10, tab: 'records', selectedCaseId: 'CASE_1', records: RECORDS, cases: { CASE_1: CASE } };

async function openWith(state, viewport = { width: 460, height: 680 }) {
  const { page, context, errors } = await newPage(suite.browser, { viewport });
  if (state) await seedState(page, suite.bridge.url, state);
  await page.goto(suite.bridge.url);
  await ready(page);
  await waitLoaded(page);
  return { page, context, errors };
}

// What has the focus, as a short text: "body", "#id" or the action and its data.
const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return 'body';
  if (el.id) return `#${el.id}`;
  const data = Object.entries(el.dataset).filter(([k]) => k !== 'routeTab').map(([k, v]) => `${k}=${v}`);
  return data.join(' ') || el.tagName.toLowerCase();
});

// A render from outside the focused control, as a timer's would come: an
// action that shows what is shown already, clicked from script on a hidden
// control, so the focus stays where it is.
const renderNow = (page, action, data) => page.evaluate(([a, d]) => {
  const btn = document.createElement('button');
  btn.setAttribute('data-action', a);
  Object.assign(btn.dataset, d);
  btn.hidden = true;
  document.body.appendChild(btn);
  btn.click();
  btn.remove();
}, [action, data]);

// The focus is given back in the task after a dialog's close event.
const settled = (page) => page.evaluate(() => new Promise((r) => setTimeout(() => requestAnimationFrame(() => r()), 20)));

const press = async (page, selector, key = 'Enter') => {
  await page.focus(selector);
  await page.keyboard.press(key);
};

describe('focus', () => {
  it('stays on the control after Enter on a top tab, a case sub-tab and "추가", and never falls to the body', async () => {
    const { page, context, errors } = await openWith({ ...STATE, selectedCaseId: null });
    await press(page, '.topNavBtn[data-tab="cases"]');
    await page.waitForSelector('.topNavBtn.active[data-tab="cases"]');
    assert.equal(await focused(page), 'action=tab tab=cases');
    // The next Tab goes on from there, not from the logo.
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'action=tab tab=legal');

    await press(page, '.caseCommandDeck [data-case-tab="list"]');
    await page.waitForSelector('.sectionTab.active[data-case-tab="list"]');
    assert.equal(await focused(page), 'action=switch-case-tab caseTab=list');
    await press(page, '.caseCommandDeck [data-case-tab="create"]');
    await page.waitForSelector('#btnCreateCase');

    await page.selectOption('.caseActorRow select[data-field="addNameOther"]', '학생3');
    await press(page, '[data-action="add-case-actor"]');
    await waitToast(page, 'Actor 추가');
    assert.equal(await focused(page), 'action=add-case-actor');

    // The start button is gone after the case is made (the list sub-tab shows
    // it opened): the focus goes to the tab's first control.
    await press(page, '#btnCreateCase');
    await waitToast(page, '생성 완료 ✅');
    await page.waitForSelector('.openedCase');
    const where = await page.evaluate(() => {
      const el = document.activeElement;
      return { body: el === document.body, inContent: Boolean(el.closest('.serviceContent')) };
    });
    assert.deepEqual(where, { body: false, inContent: true });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('keeps the caret and selection of a text field across a rebuild', async () => {
    const { page, context } = await openWith(STATE);
    await page.click('.topNavBtn[data-tab="cases"]');
    await page.click('.caseCommandDeck [data-case-tab="create"]');
    await page.click('.caseOptions summary');
    await page.fill('input[data-field="title"]', '3학년 복도 언쟁 민원');
    await page.$eval('input[data-field="title"]', (el) => el.setSelectionRange(2, 5, 'backward'));
    await page.fill('textarea[data-field="query"]', '첫 줄\n둘째 줄');
    await page.$eval('input[data-field="title"]', (el) => {
      el.focus();
      el.setSelectionRange(2, 5, 'backward');
    });
    await renderNow(page, 'switch-case-tab', { caseTab: 'create' });
    const field = await page.$eval('input[data-field="title"]', (el) => ({
      focused: document.activeElement === el, start: el.selectionStart, end: el.selectionEnd, dir: el.selectionDirection, value: el.value,
    }));
    assert.deepEqual(field, { focused: true, start: 2, end: 5, dir: 'backward', value: '3학년 복도 언쟁 민원' });
    await context.close();
  });

  it('goes back to the opener when a dialog closes by its button or by Escape', async () => {
    const { page, context } = await openWith(STATE);
    await page.click('.topNavBtn[data-tab="records"]');
    await page.waitForSelector('.recordsPageShell');
    const opener = '[data-action="view-record"][data-id="R05"]';
    await press(page, opener);
    await page.waitForSelector('#recordModal[open]');
    assert.notEqual(await focused(page), 'action=view-record id=R05');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#recordModal:not([open])', { state: 'attached' });
    assert.equal(await focused(page), 'action=view-record id=R05');

    await page.keyboard.press('Enter');
    await page.waitForSelector('#recordModal[open]');
    await press(page, '#recordModal [data-action="close-record"]');
    await page.waitForSelector('#recordModal:not([open])', { state: 'attached' });
    assert.equal(await focused(page), 'action=view-record id=R05');

    // The settings opened from the sidebar, then the restore dialog from it:
    // closing that one gives the focus back to the gear.
    await press(page, '[data-action="open-settings"]');
    await page.waitForSelector('#settingsModal[open]');
    await press(page, '#settingsModal [data-action="open-restore"]');
    await page.waitForSelector('#restoreModal[open]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#restoreModal:not([open])', { state: 'attached' });
    await settled(page);
    assert.equal(await focused(page), 'action=open-settings');

    // The report preview closes through the platform's own Escape.
    await page.click('.topNavBtn[data-tab="cases"]');
    await page.click('.caseCommandDeck [data-case-tab="list"]');
    await press(page, '[data-action="open-paper"]');
    await page.waitForSelector('#paperModal[open]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#paperModal:not([open])', { state: 'attached' });
    await settled(page);
    assert.equal(await focused(page), 'action=open-paper');
    await context.close();
  });
});

describe('scroll', () => {
  // The element that scrolls the timeline at this size, scrolled near the
  // tenth card.
  const scrollTimeline = (page) => page.evaluate(() => {
    const card = document.querySelectorAll('.tCard')[9];
    let el = card.parentElement;
    while (el && !(el.scrollHeight > el.clientHeight + 1 && /auto|scroll/.test(getComputedStyle(el).overflowY))) el = el.parentElement;
    el.scrollTop = card.getBoundingClientRect().top - el.getBoundingClientRect().top + el.scrollTop - 40;
    return { top: el.scrollTop, cls: el.classList[0] };
  });

  for (const viewport of [{ width: 460, height: 680 }, { width: 1280, height: 800 }]) {
    it(`the timeline keeps its place when a card is removed and put back (${viewport.width} × ${viewport.height}); another case starts at the top`, async () => {
      const { page, context, errors } = await openWith(STATE, viewport);
      await page.click('.topNavBtn[data-tab="cases"]');
      await page.click('.caseCommandDeck [data-case-tab="list"]');
      await page.waitForSelector('.openedCase .tCard');
      const { top, cls } = await scrollTimeline(page);
      assert.ok(top > 300, `scrolled to ${top}`);
      const topOf = () => page.evaluate((c) => document.getElementsByClassName(c)[0].scrollTop, cls);
      await page.evaluate(() => document.querySelectorAll('.tCard [data-action="remove-record-from-case"]')[9].click());
      await page.waitForSelector('#confirmModal[open]');
      await page.click('#confirmModal [data-action="confirm-yes"]');
      await waitToast(page, '묶음에서 제외됨');
      assert.equal(await page.$$eval('.tCard', (els) => els.length), 15);
      assert.ok(Math.abs((await topOf()) - top) <= 1, `after removing: ${await topOf()}, was ${top}`);
      await page.click('#toast [data-action="toast-action"]');
      await waitToast(page, '복구 완료');
      assert.equal(await page.$$eval('.tCard', (els) => els.length), 16);
      assert.ok(Math.abs((await topOf()) - top) <= 1, `after undo: ${await topOf()}, was ${top}`);

      // The list and back: another view of the content starts at the top.
      await page.click('[data-action="clear-case"]');
      await page.click('[data-action="select-case"][data-id="CASE_1"]');
      await page.waitForSelector('.openedCase .tCard');
      assert.equal(await topOf(), 0);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  it('a dialog body and the content column keep their places; a change of tab starts at the top', async () => {
    const { page, context } = await openWith(STATE);
    await page.click('.topNavBtn[data-tab="records"]');
    await page.waitForSelector('.recordsPageShell');
    await page.$eval('.recordsListScroll', (el) => { el.scrollTop = 400; });
    // The list shows the newest first: the click scrolls down to the button.
    await page.click('[data-action="view-record"][data-id="R02"]');
    await page.waitForSelector('#recordModal[open]');
    const list = await page.$eval('.recordsListScroll', (el) => el.scrollTop);
    assert.ok(list > 400, `list at ${list}`);
    // The dialog itself scrolls at this size.
    const body = await page.$eval('#recordModal', (el) => {
      el.scrollTop = 120;
      return el.scrollTop;
    });
    assert.equal(body, 120);
    await renderNow(page, 'switch-record-modal-tab', { recordModalTab: 'current' });
    assert.equal(await page.$eval('#recordModal', (el) => el.scrollTop), body);
    // Another tab of the dialog starts at its top.
    await renderNow(page, 'switch-record-modal-tab', { recordModalTab: 'history' });
    assert.equal(await page.$eval('#recordModal', (el) => el.scrollTop), 0);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#recordModal:not([open])', { state: 'attached' });
    assert.equal(await page.$eval('.recordsListScroll', (el) => el.scrollTop), list);
    await page.click('.topNavBtn[data-tab="cases"]');
    await page.click('.topNavBtn[data-tab="records"]');
    await page.waitForSelector('.recordsPageShell');
    assert.equal(await page.$eval('.recordsListScroll', (el) => el.scrollTop), 0);
    await context.close();
  });
});

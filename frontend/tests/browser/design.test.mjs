// The page's look in headless Chromium through hearthlog-bridge: the card
// and its breakpoints, the components whose state shows in their look,
// reduced motion, the asset weight, and screenshots of every tab and dialog
// at 1280 × 800 (kept in $ARTIFACT_DIR, else build/artifacts).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, ready, sealFromComposer, fillComposer, settled, startSuite } from './records_harness.mjs';
import { pageStore, putStoredText } from './page_store.mjs';
import { runTour } from './tour_runner.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..', '..');
const artifacts = process.env.ARTIFACT_DIR || join(repo, 'build', 'artifacts');
const SAMPLE_STATE = JSON.parse(readFileSync(join(repo, 'frontend', 'public', 'sample_pack_v7.json'), 'utf8')).state;

const suite = startSuite();

// A page at the given window size; `sample` puts the sample pack's state in
// place first (its records and cases), as a stored state.
async function pageAt(width, height, { sample = false, reducedMotion = 'no-preference' } = {}) {
  const opened = await openPage(suite.browser, suite.bridge.url);
  const { page } = opened;
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion });
  if (sample) {
    await pageStore(page, 'clear');
    await putStoredText(page, JSON.stringify(SAMPLE_STATE));
    await page.reload();
    await ready(page);
  }
  return opened;
}

const rectOf = (page, sel) => page.$eval(sel, (el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
});
const styleOf = (page, sel, props, pseudo = null) => page.$eval(sel, (el, [p, ps]) => {
  const cs = getComputedStyle(el, ps);
  return Object.fromEntries(p.map((k) => [k, cs[k]]));
}, [props, pseudo]);
const near = (actual, expected, what) => assert.ok(Math.abs(actual - expected) < 0.6, `${what}: ${actual}, expected ${expected}`);

async function showTab(page, tab) {
  await page.click(tab === 'home' ? '.serviceLogo' : `.topNavBtn[data-tab="${tab}"]`);
  // The render follows the tab's save: wait for the tab asked for.
  await page.waitForSelector(tab === 'home' ? '.serviceLogo.active' : `.topNavBtn.active[data-tab="${tab}"]`);
}

// Elements that the user can scroll: overflow auto or scroll with more
// content than room, named by the scroll area's class they carry, else by
// their first class.
const scrollers = (page, areas) => page.evaluate((named) => {
  const out = [];
  const doc = document.scrollingElement;
  if (doc.scrollHeight > innerHeight + 1 || doc.scrollWidth > innerWidth + 1) out.push('document');
  for (const el of document.querySelectorAll('body *')) {
    if (el.closest('dialog:not([open])')) continue;
    const cs = getComputedStyle(el);
    const y = /auto|scroll/.test(cs.overflowY) && el.scrollHeight > el.clientHeight + 1;
    const x = /auto|scroll/.test(cs.overflowX) && el.scrollWidth > el.clientWidth + 1;
    if (x || y) out.push([...el.classList].find((c) => named.includes(c)) || el.classList[0] || el.tagName.toLowerCase());
  }
  return out;
}, areas);

const SCROLL_AREAS = [
  'serviceContent', 'recordsListScroll', 'caseListScroll', 'caseTimelineScroll', 'caseCommandPanelScroll',
  'paperPickList', 'topNav', 'actionsRow',
];

describe('the card and its breakpoints', () => {
  it('fills the program window at 460 × 680; only the content and the named scroll areas scroll', async () => {
    const { page, context, errors } = await pageAt(460, 680, { sample: true });
    assert.deepEqual(await rectOf(page, '.container'), { left: 0, top: 0, width: 460, height: 680 });
    assert.equal((await rectOf(page, '.serviceSidebar')).width, 66);
    assert.equal((await rectOf(page, '.topbar')).height, 56);
    for (const tab of ['home', 'records', 'cases', 'legal']) {
      await showTab(page, tab);
      const found = await scrollers(page, SCROLL_AREAS);
      assert.deepEqual(found.filter((name) => !SCROLL_AREAS.includes(name)), [], `${tab}: ${found.join(', ')}`);
      if (tab === 'records') assert.ok(found.includes('recordsListScroll'), 'the records list scrolls by itself');
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  const SIZES = [
    // [window, card, corner radius]
    [[1000, 720], { left: 90, top: 28.8, width: 820, height: 662.4 }, '34px'],
    [[1280, 760], { left: 10, top: 10, width: 1260, height: 740 }, '28px'],
    [[1179, 760], { left: (1179 - 1179 * 0.82) / 2, top: (760 - 680) / 2, width: 1179 * 0.82, height: 680 }, '34px'],
    // 699 px high: still the centred card, never the fluid shell.
    [[1400, 699], { left: (1400 - 1148) / 2, top: (699 - 699 * 0.92) / 2, width: 1148, height: 699 * 0.92 }, '34px'],
  ];
  for (const [[w, h], card, radius] of SIZES) {
    it(`at ${w} × ${h} the card is ${Math.round(card.width)} × ${Math.round(card.height)} with ${radius} corners`, async () => {
      const { page, context } = await pageAt(w, h);
      const r = await rectOf(page, '.container');
      for (const k of ['left', 'top', 'width', 'height']) near(r[k], card[k], k);
      assert.equal((await styleOf(page, '.container', ['borderTopLeftRadius'])).borderTopLeftRadius, radius);
      assert.equal((await styleOf(page, '.container', ['borderTopLeftRadius'], '::after')).borderTopLeftRadius, radius);
      await context.close();
    });
  }
});

describe('components', () => {
  it('the save button, the top tabs, the dialog widths, mini cards, revisions, list entries and the empty text', async () => {
    const { page, context, errors } = await pageAt(460, 680, { sample: true });

    // Save button: disabled pale blue that ignores the pointer; enabled blue gradient across its cell.
    await page.click('[data-action="open-record-composer"]');
    await page.waitForSelector('#recordComposerModal[open] #btnSaveRecord');
    const off = await styleOf(page, '#btnSaveRecord', ['backgroundImage', 'pointerEvents', 'cursor', 'color', 'opacity']);
    assert.match(off.backgroundImage, /rgb\(191, 223, 255\).*rgb\(157, 203, 255\)/);
    assert.equal(off.pointerEvents, 'none');
    assert.equal(off.cursor, 'not-allowed');
    assert.equal(off.opacity, '1');
    await page.fill('#recordSummary', '복도에서 학생 간 언쟁 발생');
    await page.selectOption('#recordActorRow select.namePicker', '학생3');
    await page.waitForFunction(() => !document.getElementById('btnSaveRecord').disabled);
    const on = await styleOf(page, '#btnSaveRecord', ['backgroundImage', 'pointerEvents', 'color']);
    assert.match(on.backgroundImage, /rgb\(56, 173, 255\).*rgb\(10, 132, 255\) 58%.*rgb\(0, 112, 240\)/);
    assert.equal(on.pointerEvents, 'auto');
    assert.equal(on.color, 'rgb(255, 255, 255)');
    const cell = await page.$eval('.composerCtas', (el) => {
      const cs = getComputedStyle(el);
      return { first: parseFloat(cs.gridTemplateColumns), second: parseFloat(cs.gridTemplateColumns.split(' ')[1]) };
    });
    assert.equal(cell.second, 88);
    near((await rectOf(page, '#btnSaveRecord')).width, cell.first, 'save button width');
    // The summary field follows the button row at once, with no gap of empty room.
    const row = await rectOf(page, '.composerCtas');
    assert.ok(row.height < 60, `button row ${row.height} px high`);

    // The composer dialog leaves 10 px on each side of the 460 px window.
    const composer = await rectOf(page, '#recordComposerModal');
    near(composer.left, 10, 'composer left');
    near(composer.width, 440, 'composer width');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('#recordComposerModal[open]'));

    // Active top tab: no background, darker label, underline scaled in.
    await showTab(page, 'records');
    const tabLook = (sel) => page.evaluate((s) => {
      const el = document.querySelector(s);
      const cs = getComputedStyle(el);
      return {
        bg: cs.backgroundColor,
        bgImage: cs.backgroundImage,
        label: getComputedStyle(el.querySelector('.topNavLabel')).color,
        line: getComputedStyle(el, '::after').transform,
        lineColor: getComputedStyle(el, '::after').backgroundColor,
      };
    }, sel);
    assert.deepEqual(await tabLook('.topNavBtn.active'), {
      bg: 'rgba(0, 0, 0, 0)', bgImage: 'none', label: 'rgb(15, 23, 42)', line: 'matrix(1, 0, 0, 1, 0, 0)', lineColor: 'rgb(17, 24, 39)',
    });
    const idle = await tabLook('.topNavBtn:not(.active)');
    assert.equal(idle.label, 'rgb(156, 163, 175)');
    assert.equal(idle.line, 'matrix(0, 0, 0, 1, 0, 0)');

    // A sealed record amended once: its card's border is darker than an unchanged one's.
    await sealFromComposer(page);
    await page.click('.recMini [data-action="start-edit-record"]');
    await page.waitForSelector('#recordModal[open] #recordEditSummary');
    await page.fill('#recordEditSummary', '복도에서 학생 간 언쟁 발생 (정정)');
    await page.click('#btnSaveRecordAmend');
    await page.waitForSelector('#signatureModal[open]');
    await page.click('#signatureModal [data-action="confirm-signature-submit"]');
    await page.waitForSelector('#recordModal[open] .revisionItem.latest');

    // The record dialog (480 px) leaves 12 px on each side; the newest revision is tinted.
    const detail = await rectOf(page, '#recordModal');
    near(detail.left, 12, 'record dialog left');
    near(detail.width, 436, 'record dialog width');
    const revs = await page.$$eval('#recordModal .revisionItem', (els) => els.map((el) => {
      const cs = getComputedStyle(el);
      return { latest: el.classList.contains('latest'), image: cs.backgroundImage, color: cs.backgroundColor, border: cs.borderTopColor };
    }));
    assert.equal(revs.length, 2);
    assert.match(revs[0].image, /^linear-gradient\(rgba\(17, 24, 39, 0\.06\), rgba\(17, 24, 39, 0\.02\)\)$/);
    assert.equal(revs[0].border, 'rgba(17, 24, 39, 0.22)');
    assert.deepEqual([revs[1].latest, revs[1].image, revs[1].color], [false, 'none', 'rgb(250, 250, 250)']);
    await page.click('#recordModal [data-action="close-record"]');
    await page.waitForFunction(() => !document.querySelector('#recordModal[open]'));
    const borders = await page.$$eval('.recMini', (els) => els.slice(0, 2).map((el) => [el.classList.contains('amended'), getComputedStyle(el).borderTopColor]));
    assert.deepEqual(borders, [[true, 'rgba(17, 24, 39, 0.22)'], [false, 'rgba(15, 23, 42, 0.043)']]);

    // List entries: the accent bar always, the blue edge when selected.
    const entries = await page.evaluate(() => {
      const host = document.querySelector('.serviceContent');
      const make = (cls) => {
        const el = document.createElement('article');
        el.className = cls;
        el.textContent = '사건';
        host.appendChild(el);
        return el;
      };
      const look = (el) => {
        const bar = getComputedStyle(el, '::before');
        const cs = getComputedStyle(el);
        return { bar: bar.backgroundImage, barWidth: bar.width, border: cs.borderTopColor, shadow: cs.boxShadow };
      };
      const plain = look(make('item'));
      const selected = look(make('item selected'));
      return { plain, selected };
    });
    for (const e of [entries.plain, entries.selected]) {
      assert.match(e.bar, /^linear-gradient\(135deg, rgba\(167, 227, 255, 0\.92\)/);
      assert.equal(e.barWidth, '4px');
    }
    assert.equal(entries.plain.border, 'rgba(15, 23, 42, 0.043)');
    assert.equal(entries.selected.border, 'rgba(10, 132, 255, 0.18)');
    assert.match(entries.selected.shadow, /rgba\(10, 132, 255, 0\.08\) 0px 12px 28px/);

    // The empty list: its own text and, below it, the sheet's; the view's own 140 px height holds.
    await page.fill('#mfKw', '어디에도없는말');
    await page.click('[data-action="apply-record-filters"]');
    await page.waitForSelector('.recordsListScroll .empty');
    assert.equal(await page.textContent('.recordsListScroll .empty'), '필터 결과가 없어요.');
    const generated = await styleOf(page, '.recordsListScroll .empty', ['content', 'fontSize', 'bottom', 'color', 'textAlign'], '::after');
    assert.deepEqual(generated, {
      content: '"아직 비어있어요. 위에서 메모를 추가하거나, 항목을 눌러 시작해보세요."',
      fontSize: '11.5px',
      bottom: '14px',
      color: 'rgb(168, 168, 168)',
      textAlign: 'center',
    });
    assert.equal((await rectOf(page, '.recordsListScroll .empty')).height, 140);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('the empty box takes the sheet sizes and the roomier generated text in a large window', async () => {
    const { page, context } = await pageAt(1280, 800);
    await page.evaluate(() => {
      const el = document.createElement('div');
      el.className = 'empty';
      el.id = 'probeEmpty';
      el.textContent = '비어 있어요';
      document.querySelector('.serviceContent').appendChild(el);
    });
    assert.deepEqual(await styleOf(page, '#probeEmpty', ['height', 'minHeight']), { height: '220px', minHeight: '140px' });
    assert.deepEqual(await styleOf(page, '#probeEmpty', ['fontSize', 'bottom'], '::after'), { fontSize: '12px', bottom: '18px' });
    await context.close();
  });
});

describe('small sizes', () => {
  const within = (inner, outer) => inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
  const box = (page, sel) => page.$eval(sel, (el) => el.getBoundingClientRect().toJSON());

  it('the active top tab shows its whole underline in the program window', async () => {
    const { page, context } = await pageAt(460, 680);
    await showTab(page, 'records');
    await settled(page);
    const line = await page.$eval('.topNavBtn.active', (el) => {
      const nav = document.querySelector('.topNav').getBoundingClientRect();
      const r = el.getBoundingClientRect();
      const cs = getComputedStyle(el, '::after');
      const bottom = r.bottom - parseFloat(cs.bottom);
      return { bottom, navBottom: nav.bottom, height: parseFloat(cs.height) };
    });
    assert.equal(line.height, 1.5);
    assert.ok(line.bottom <= line.navBottom + 0.01, JSON.stringify(line));
    await context.close();
  });

  for (const [w, h] of [[360, 640], [460, 680], [1280, 800]]) {
    it(`the signature step's confirm button is in view when it opens (${w} × ${h})`, async () => {
      const { page, context } = await pageAt(w, h);
      await fillComposer(page);
      await page.click('#btnSaveRecord');
      await page.waitForSelector('#signatureModal[open]');
      await settled(page);
      const dialog = await box(page, '#signatureModal');
      const btn = await box(page, '#btnConfirmSignature');
      assert.ok(within(btn, dialog) && btn.bottom <= h, `button ${btn.top}-${btn.bottom}, dialog ${dialog.top}-${dialog.bottom}`);
      // What passes under the row stays reachable: the last field scrolls into view above it.
      await page.$eval('#signatureModal', (el) => { el.scrollTop = el.scrollHeight; });
      const last = await box(page, '#signatureModal [data-field="sealReason"]');
      const row = await box(page, '#signatureModal .signatureActions');
      assert.ok(last.bottom <= row.top + 0.5, `field ends ${last.bottom}, the row starts ${row.top}`);
      await context.close();
    });
  }

  it('the sign-success notice keeps 8 px from "확인"', async () => {
    const { page, context } = await pageAt(460, 680);
    await sealFromComposer(page);
    await page.waitForSelector('#signSuccessModal[open] ~ *, #signSuccessModal[open]');
    await page.waitForFunction(() => document.querySelector('#signSuccessModal #toast.show'));
    const ok = await page.$eval('#signSuccessModal', (d) => [...d.querySelectorAll('button')].find((b) => b.textContent.trim() === '확인').getBoundingClientRect().toJSON());
    const toast = await box(page, '#toast');
    assert.ok(toast.top - ok.bottom >= 8, `gap ${toast.top - ok.bottom}`);
    await context.close();
  });

  for (const [w, h] of [[460, 680], [360, 640]]) {
    it(`the case form scrolls once and shows its whole start button; the sub-tabs keep to their boxes (${w} × ${h})`, async () => {
      const { page, context } = await pageAt(w, h);
      await showTab(page, 'cases');
      await page.click('[data-case-tab="create"]');
      await page.click('.caseOptions summary');
      assert.deepEqual((await scrollers(page, SCROLL_AREAS)).filter((a) => a !== 'topNav'), ['serviceContent']);
      await page.$eval('#btnCreateCase', (el) => el.scrollIntoView({ block: 'end' }));
      const btn = await box(page, '#btnCreateCase');
      const content = await box(page, '.serviceContent');
      const deck = await box(page, '.caseCommandDeck');
      assert.ok(within(btn, content) && within(btn, deck), `button ${btn.top}-${btn.bottom}, content to ${content.bottom}, card to ${deck.bottom}`);
      const tabs = await page.$$eval('.caseCommandDeck .sectionTab', (els) => els.map((el) => ({
        text: el.textContent, over: el.scrollWidth - el.clientWidth, right: el.getBoundingClientRect().right,
      })));
      for (const t of tabs) assert.ok(t.over <= 0, `${t.text} runs over by ${t.over}px`);
      await context.close();
    });
  }

  for (const [w, h] of [[1280, 800], [460, 680]]) {
    it(`both detail dialogs keep "닫기" in reach; the preview's IDs break at their ellipsis only (${w} × ${h})`, async () => {
      const { page, context } = await pageAt(w, h, { sample: true });
      const closeInReach = async (id, close) => {
        await page.$eval(`#${id}`, (el) => { el.scrollTop = el.scrollHeight; });
        await settled(page);
        const dialog = await box(page, `#${id}`);
        const btn = await box(page, `#${id} [data-action="${close}"]`);
        assert.ok(within(btn, dialog), `${id}: close ${btn.top}-${btn.bottom}, dialog ${dialog.top}-${dialog.bottom}`);
      };
      await showTab(page, 'records');
      await page.click('.recMini [data-action="view-record"]');
      await page.waitForSelector('#recordModal[open]');
      await closeInReach('recordModal', 'close-record');
      await page.click('#recordModal [data-action="close-record"]');
      await page.waitForSelector('#recordModal:not([open])', { state: 'attached' });
      await showTab(page, 'cases');
      await page.click('[data-case-tab="list"]');
      if (await page.$('[data-action="select-case"]')) await page.click('[data-action="select-case"]');
      await page.click('[data-action="view-timeline"]');
      await page.waitForSelector('#timelineDetailModal[open]');
      await closeInReach('timelineDetailModal', 'close-timeline-detail');
      await page.click('#timelineDetailModal [data-action="close-timeline-detail"]');
      await page.click('[data-action="open-paper"]');
      await page.waitForSelector('#paperModal[open] .paperTable');
      const lines = await page.$$eval('.paperTable td code.paperId', (els) => els.map((el) => {
        const lh = parseFloat(getComputedStyle(el).lineHeight) || 16;
        return Math.round(el.getBoundingClientRect().height / lh);
      }));
      assert.ok(lines.length > 0);
      assert.ok(lines.every((n) => n <= 2), JSON.stringify(lines));
      await context.close();
    });
  }
});

describe('motion', () => {
  // Every element and pseudo-element that would move: [what, transition, animation].
  const moving = (page) => page.evaluate(() => {
    const host = document.querySelector('.serviceContent');
    host.insertAdjacentHTML('beforeend', '<div class="timeline"><div class="tItem"><span class="dot flash"></span><div class="tCard flash">x</div></div></div>');
    const out = [];
    for (const el of document.querySelectorAll('*')) {
      for (const pseudo of [null, '::before', '::after']) {
        const cs = getComputedStyle(el, pseudo);
        const t = cs.transitionDuration.split(',').some((d) => parseFloat(d) > 0);
        const a = cs.animationName !== 'none' && cs.animationDuration.split(',').some((d) => parseFloat(d) > 0);
        if (t || a) out.push(`${el.className || el.tagName}${pseudo || ''}${a ? ` (${cs.animationName})` : ''}`);
      }
    }
    return out;
  });

  it('reduced motion switches off every transition and animation', async () => {
    const normal = await pageAt(460, 680, { sample: true });
    await showTab(normal.page, 'records');
    const found = await moving(normal.page);
    for (const what of ['btn', 'topNavBtn', 'recMini', 'toast', 'dot flash (dotFlash)', 'tCard flash (stepFlash)']) {
      assert.ok(found.some((f) => f.startsWith(what)), `${what} moves without reduced motion`);
    }
    await normal.context.close();

    const calm = await pageAt(460, 680, { sample: true, reducedMotion: 'reduce' });
    await showTab(calm.page, 'records');
    assert.deepEqual(await moving(calm.page), []);
    await calm.context.close();
  });
});

describe('assets', () => {
  it('the built sheet and the whole page stay within their weight', () => {
    const dir = join(repo, 'dist', 'assets');
    const files = readdirSync(dir).map((name) => ({ name, size: statSync(join(dir, name)).size }));
    const sheets = files.filter((f) => f.name.endsWith('.css'));
    assert.equal(sheets.length, 1, 'one style sheet');
    assert.ok(sheets[0].size <= 87000, `style sheet ${sheets[0].size} bytes`);
    assert.deepEqual(files.filter((f) => /\.(woff2?|ttf|otf|png|gif|svg|webp)$/.test(f.name)).map((f) => f.name), []);
    const total = files.reduce((n, f) => n + f.size, 0) + statSync(join(repo, 'dist', 'index.html')).size;
    // The update notice's close button, the notices of work under way, the
    // work done in parts and the store's save numbers, read-back and notices
    // added some 15 kB; the store's sealed layouts, pages, reading of damaged
    // stores and its moves some 7 kB more; the kept report hash, the restore's
    // reasons, the notices placed clear of the step and the grouped list
    // chunks some 4 kB more.
    assert.ok(total <= 382000, `whole page ${total} bytes`);
  });
});

// Runs the tour of every tab and dialog and keeps one screenshot per view.
async function photographTour(page, outDir) {
  mkdirSync(outDir, { recursive: true });
  return runTour(page, SAMPLE_STATE, (name) => page.screenshot({ path: join(outDir, `${name}.png`) }));
}

describe('screenshots', () => {
  it('every tab and dialog at 1280 × 800', async () => {
    const { page, context, errors } = await pageAt(1280, 800, { reducedMotion: 'reduce' });
    const shots = await photographTour(page, join(artifacts, 'design', 'chromium-1280x800'));
    for (const view of ['home', 'records', 'legal', 'composer-ready', 'signature', 'record-history', 'confirm', 'logs']) {
      assert.ok(shots.some((s) => s.endsWith(`-${view}`)), `a screenshot of ${view}`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });
});

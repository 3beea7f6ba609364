// The page as a keyboard user and a reader meet it, in Chromium through
// hearthlog-bridge: Tab through every dialog of the design tour (focus order
// of each row of buttons as seen; every focused control wholly in view, not
// under a sticky head or foot), the case timeline's day labels while it
// scrolls, and long unbroken words in every view at narrow widths.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, ready, startSuite } from './records_harness.mjs';
import { putStoredText } from './page_store.mjs';
import { runTour } from './tour_runner.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..', '..');
const SAMPLE_STATE = JSON.parse(readFileSync(join(repo, 'frontend', 'public', 'sample_pack_v7.json'), 'utf8')).state;

// CTest runs the suite in parts, each a test of its own: LAYOUT_PART names
// one (tab-460x680, tab-1280x800: the Tab round at that size; views: the
// rest); without it every test runs.
const PARTS = ['tab-460x680', 'tab-1280x800', 'views'];
const part = process.env.LAYOUT_PART || '';
if (part && !PARTS.includes(part)) throw new Error(`LAYOUT_PART is one of ${PARTS.join(', ')}, not ${part}`);
const inPart = (name) => !part || part === name;

const suite = startSuite();

// The sample pack's records with a case over its first `n` records, newest
// first as the records page lists them; `edit` changes the records and the case.
function stateWithCase(n, edit = {}) {
  const records = SAMPLE_STATE.records.map((r, i) => (edit.record ? edit.record(r, i) : r));
  const byTime = [...records].sort((a, b) => String(b.ts).localeCompare(String(a.ts)));
  const c = {
    id: 'CASE_LAYOUT', title: '복도 언쟁 관련 사건', createdAt: '2026-01-05T00:00:00.000Z',
    recordIds: byTime.slice(0, n).map((r) => r.id), actors: [{ type: '학생', name: '학생3' }],
    query: '복도 언쟁', timeFrom: '', timeTo: '', scoreByRecordId: {}, ...(edit.case || {}),
  };
  return { ...SAMPLE_STATE, selectedCaseId: null, records, cases: { [c.id]: c } };
}

// Runs the design tour over `state` and calls `atView(name)` at every view it
// stops at.
async function tour(page, state, atView) {
  const shots = await runTour(page, state, (name) => atView(name.replace(/^\d+-/, '')));
  return shots.map((name) => name.replace(/^\d+-/, ''));
}

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// The focused control, as seen after the focus has settled: a handle for it,
// whether its centre shows the control itself, and whether it lies wholly
// inside the window.
async function focused(page) {
  await frames(page);
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return null;
    window.__tabSeen ||= new Map();
    if (!window.__tabSeen.has(el)) window.__tabSeen.set(el, window.__tabSeen.size);
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const name = el.id || el.getAttribute('data-action') || el.getAttribute('aria-label') || el.getAttribute('data-field') || el.tagName.toLowerCase();
    return {
      key: window.__tabSeen.get(el),
      name,
      dialog: el.closest('dialog')?.id || '',
      atCentre: Boolean(hit && (hit === el || el.contains(hit))),
      hitName: hit ? (hit.closest('[class]')?.className || hit.tagName) : 'nothing',
    };
  });
}

// Every row of two or more buttons in the open dialog on top: its buttons'
// handles in the order they are seen (top to bottom, then left to right).
const buttonRows = (page, id) => page.evaluate((dialogId) => {
  const dialog = document.getElementById(dialogId);
  const rows = [];
  for (const row of dialog.querySelectorAll('*')) {
    const buttons = [...row.children].filter((b) => b.matches('button:not([disabled]):not([hidden])') && b.getClientRects().length);
    if (buttons.length < 2) continue;
    const seen = buttons.map((b) => ({ b, r: b.getBoundingClientRect() }))
      .sort((p, q) => (Math.abs(p.r.top - q.r.top) > 4 ? p.r.top - q.r.top : p.r.left - q.r.left));
    rows.push({
      row: row.className || row.tagName,
      seen: seen.map(({ b }) => (window.__tabSeen?.has(b) ? window.__tabSeen.get(b) : -1)),
      labels: seen.map(({ b }) => b.textContent.trim()),
    });
  }
  return rows;
}, id);

// Tabs round the open dialog on top until the focus comes back to a control
// met before; checks every stop.
async function tabRound(page, view, problems) {
  // The dialog on top holds the focus.
  const dialog = await page.evaluate(() => document.activeElement?.closest('dialog[open]')?.id
    || [...document.querySelectorAll('dialog[open]')].at(-1)?.id || '');
  if (!dialog) return null;
  // The round starts at the dialog's first stop (a dialog may open with the
  // focus on a later one, as the signature step does on its submit button).
  await page.evaluate((id) => {
    const stops = [...document.getElementById(id).querySelectorAll('button, [href], input, select, textarea, summary, [tabindex]')]
      .filter((e) => !e.disabled && e.tabIndex >= 0 && e.getClientRects().length);
    if (stops.length && !stops.includes(document.activeElement)) return;
    stops[0]?.focus();
  }, dialog);
  await page.evaluate(() => { window.__tabSeen = new Map(); });
  const order = [];
  const first = await focused(page);
  if (first) order.push(first);
  for (let i = 0; i < 120; i += 1) {
    await page.keyboard.press('Tab');
    const now = await focused(page);
    // A date field takes several Tabs, one for each of its parts.
    if (!now || now.key === order.at(-1)?.key) continue;
    if (order.some((o) => o.key === now.key)) break;
    order.push(now);
  }
  for (const stop of order) {
    if (stop.dialog !== dialog) problems.push(`${view}: the focus left ${dialog} for ${stop.name}`);
    else if (!stop.atCentre) problems.push(`${view}: ${stop.name} is covered at its centre by ${stop.hitName}`);
  }
  for (const row of await buttonRows(page, dialog)) {
    const reached = row.seen.filter((k) => k >= 0);
    if (reached.length !== row.seen.length) problems.push(`${view}: ${row.labels.join(' / ')} not all reached by Tab (${order.map((o) => o.name).join(' ')})`);
    if (reached.some((k, i) => i > 0 && k < reached[i - 1])) problems.push(`${view}: Tab meets ${row.row} out of the order seen (${row.labels.join(' / ')})`);
  }
  return { dialog, stops: order.length };
}

describe('keyboard order in dialogs', () => {
  for (const [width, height] of [[460, 680], [1280, 800]]) {
    if (!inPart(`tab-${width}x${height}`)) continue;
    it(`Tab round every dialog at ${width} × ${height}: rows of buttons in the order seen, every stop in view`, async () => {
      const { page, context, errors } = await openPage(suite.browser, suite.bridge.url, { viewport: { width, height } });
      await page.emulateMedia({ reducedMotion: 'reduce' });
      const problems = [];
      const walked = {};
      await tour(page, stateWithCase(12), async (view) => {
        // The success notice closes by itself while the round would run.
        if (view === 'sign-success') return;
        const round = await tabRound(page, view, problems);
        if (round) walked[round.dialog] = Math.max(walked[round.dialog] || 0, round.stops);
      });
      assert.deepEqual(problems, []);
      for (const id of ['recordComposerModal', 'signatureModal', 'recordModal', 'confirmModal', 'logsModal', 'settingsModal',
        'restoreModal', 'timelineDetailModal', 'caseUpdateModal', 'paperModal']) {
        assert.ok(walked[id] >= 1, `${id} was walked (${JSON.stringify(walked)})`);
      }
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  if (inPart('views')) it('the signature step follows a change of width: its buttons keep the order seen, the focus stays', async () => {
    const { page, context } = await openPage(suite.browser, suite.bridge.url, { viewport: { width: 1280, height: 800 } });
    await page.click('[data-action="open-record-composer"]');
    await page.fill('#recordSummary', '복도에서 학생 간 언쟁 발생');
    await page.selectOption('#recordActorRow select', '학생');
    await page.selectOption('#recordActorRow select.namePicker', '학생3');
    await page.click('#btnSaveRecord');
    await page.waitForSelector('#signatureModal[open]');
    const order = () => page.$$eval('#signatureModal .signatureActions button', (bs) => bs.map((b) => b.textContent.trim()));
    assert.deepEqual(await order(), ['취소', '서명 완료 후 저장']);
    await page.focus('#btnConfirmSignature');
    await page.setViewportSize({ width: 460, height: 680 });
    await page.waitForFunction(() => document.querySelector('#signatureModal .signatureActions button').id === 'btnConfirmSignature');
    assert.deepEqual(await order(), ['서명 완료 후 저장', '취소']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'btnConfirmSignature');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), '취소');
    await context.close();
  });
});

describe('the timeline day labels', () => {
  for (const [width, height] of [[460, 680], [1280, 800]]) {
    if (!inPart('views')) continue;
    it(`no card text shows over, beside or above a day label while the timeline scrolls (${width} × ${height})`, async () => {
      const { page, context, errors } = await openPage(suite.browser, suite.bridge.url, { viewport: { width, height } });
      await putStoredText(page, JSON.stringify(stateWithCase(14, { case: {} })));
      await page.reload();
      await ready(page);
      await page.click('.topNavBtn[data-tab="cases"]');
      await page.click('.caseCommandDeck [data-case-tab="list"]');
      await page.click('[data-action="select-case"]');
      await page.waitForSelector('.tDay');
      const box = '.caseTimelineScroll';
      const range = await page.$eval(box, (el) => el.scrollHeight - el.clientHeight);
      assert.ok(range > 600, `the timeline scrolls (${range} px)`);
      const problems = new Set();
      let stuck = 0;
      for (let y = 0; y <= range; y += 37) {
        await page.$eval(box, (el, top) => { el.scrollTop = top; }, y);
        await frames(page);
        const found = await page.evaluate((sel) => {
          const area = document.querySelector(sel);
          const a = area.getBoundingClientRect();
          const areaTop = a.top + area.clientTop;
          const out = { problems: [], stuck: 0 };
          const labels = [...area.querySelectorAll('.tDay')].map((d) => d.getBoundingClientRect())
            .filter((r) => r.bottom > areaTop && r.top < a.bottom);
          // Every line of text in the cards, as the engine lays it out.
          const lines = [];
          for (const card of area.querySelectorAll('.tCard')) {
            const walker = document.createTreeWalker(card, NodeFilter.SHOW_TEXT);
            for (let n = walker.nextNode(); n; n = walker.nextNode()) {
              if (!n.textContent.trim()) continue;
              const range = document.createRange();
              range.selectNodeContents(n);
              for (const r of range.getClientRects()) if (r.width > 0 && r.bottom > areaTop && r.top < a.bottom) lines.push({ r, text: n.textContent.trim().slice(0, 12) });
            }
          }
          for (const d of labels) {
            const isStuck = d.top <= areaTop + 1.5;
            if (isStuck) {
              out.stuck += 1;
              // Nothing of the cards shows between the area's top and the label.
              if (d.top > areaTop + 0.5) out.problems.push(`a stuck label starts ${d.top - areaTop} px below the top`);
            }
            for (const { r, text } of lines) {
              const top = Math.max(r.top, d.top);
              const bottom = Math.min(r.bottom, d.bottom);
              if (bottom - top < 1) continue;
              // A line that meets the label is hidden by it across its whole
              // width: the label is on top there and paints an opaque ground.
              const y = (top + bottom) / 2;
              for (let x = r.left + 1; x < r.right; x += 6) {
                let opaque = false;
                const hit = document.elementFromPoint(x, y);
                const label = hit?.closest('.tDay');
                for (let e = hit; label && e && !opaque; e = e === label ? null : e.parentElement) {
                  opaque = /^rgb\(|, 1\)$/.test(getComputedStyle(e).backgroundColor);
                }
                if (!opaque) {
                  out.problems.push(`"${text}" shows at ${Math.round(x)},${Math.round(y)} through a day label`);
                  break;
                }
              }
            }
          }
          return out;
        }, box);
        stuck += found.stuck;
        for (const p of found.problems) problems.add(p);
      }
      assert.deepEqual([...problems], []);
      assert.ok(stuck > 0, 'a day label stuck at the top while scrolling');
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

// Elements with text of their own whose text runs out of their box, or out of
// the nearest ancestor that clips or scrolls, or out of the window. The top
// navigation scrolls sideways by design.
const overflows = (page) => page.evaluate(() => {
  const out = [];
  for (const el of document.querySelectorAll('body *')) {
    if (el.closest('dialog:not([open]), .topNav, .srOnly, [hidden]') || !el.getClientRects().length) continue;
    if (el.matches('input, textarea, select, option, svg, svg *')) continue;
    if (![...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim())) continue;
    const range = document.createRange();
    range.selectNodeContents(el);
    const text = range.getBoundingClientRect();
    const own = el.getBoundingClientRect();
    const name = `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${el.textContent.trim().slice(0, 16)}"`;
    if (text.right > own.right + 1 || text.left < own.left - 1) out.push(`${name} runs out of its box by ${Math.round(text.right - own.right)} px`);
    else if (text.right > innerWidth + 1) out.push(`${name} runs out of the window`);
    for (let a = el.parentElement; a; a = a.parentElement) {
      if (getComputedStyle(a).overflowX === 'visible') continue;
      const clip = a.getBoundingClientRect();
      if (text.right > clip.right + 1 || text.left < clip.left - 1) out.push(`${name} is cut by ${a.id || a.className}`);
      break;
    }
  }
  return out;
});

// Korean words (runs of Hangul syllables) that the engine laid out over more
// than one line, in every text node shown outside the closed dialogs.
const splitWords = (page) => page.evaluate(() => {
  const out = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    // The report's tables keep the column widths of the printed report,
    // narrower than some labels.
    if (!el || el.closest('dialog:not([open]), .srOnly, [hidden], option, script, style, .paperTable td') || !el.getClientRects().length) continue;
    for (const m of n.textContent.matchAll(/[\uAC00-\uD7A3]{2,}/g)) {
      const range = document.createRange();
      range.setStart(n, m.index);
      range.setEnd(n, m.index + m[0].length);
      const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      if (tops.size > 1) out.push(`${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${m[0]}"`);
    }
  }
  return out;
});

describe('Korean words', () => {
  for (const [width, height] of [[460, 680], [1280, 800]]) {
    if (!inPart('views')) continue;
    it(`no Korean word is split across lines in any view of the tour, the timeline cards and detail included, and no hash runs out of its box (${width} × ${height})`, async () => {
      const { page, context, errors } = await openPage(suite.browser, suite.bridge.url, { viewport: { width, height } });
      await page.emulateMedia({ reducedMotion: 'reduce' });
      const problems = [];
      const views = await tour(page, stateWithCase(8), async (view) => {
        for (const p of await splitWords(page)) problems.push(`${view}: ${p}`);
        // Hashes and ids still break inside their boxes.
        for (const p of await overflows(page)) problems.push(`${view}: ${p}`);
      });
      for (const view of ['records', 'cases-open', 'record-current', 'timeline-detail', 'paper']) {
        assert.ok(views.includes(view), `the tour showed ${view}`);
      }
      assert.deepEqual([...new Set(problems)], []);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe('long words', () => {
  const TITLE = `https://school.example/${'민원기록'.repeat(10)}${'A'.repeat(57)}`;
  const SUMMARY = `${'녹취파일'.repeat(40)}_${'x'.repeat(139)}`;
  const NAME = `학생${'가'.repeat(40)}`;

  for (const [width, height] of [[360, 740], [460, 680]]) {
    if (!inPart('views')) continue;
    it(`a 120-character title and a 300-character summary without a space break inside every box (${width} × ${height})`, async () => {
      assert.deepEqual([TITLE.length, SUMMARY.length], [120, 300]);
      const { page, context, errors } = await openPage(suite.browser, suite.bridge.url, { viewport: { width, height } });
      await page.emulateMedia({ reducedMotion: 'reduce' });
      const state = stateWithCase(8, {
        // Every other record: the long summary and a long name.
        record: (r, i) => (i % 2 ? r : { ...r, summary: SUMMARY, actor: { ...r.actor, name: NAME } }),
        case: { title: TITLE, query: SUMMARY },
      });
      const problems = [];
      let titleLines = 0;
      const views = await tour(page, state, async (view) => {
        for (const p of await overflows(page)) problems.push(`${view}: ${p}`);
        if (view === 'cases-open') {
          titleLines = await page.$eval('.openedCase .h2, .openedCase h2', (el, t) => (el.textContent.trim() === t
            ? Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)) : 0), TITLE);
        }
      });
      for (const view of ['records', 'cases-list', 'cases-open', 'cases-print', 'record-current', 'timeline-detail', 'case-update', 'paper']) {
        assert.ok(views.includes(view), `the tour showed ${view}`);
      }
      assert.deepEqual([...new Set(problems)], []);
      // The title is shown whole, broken into lines.
      assert.ok(titleLines >= 3, `the case title takes ${titleLines} lines`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

// Keyboard and screen-reader access in Chromium through hearthlog-bridge:
// axe-core over every tab and dialog of the design tour at the program's own
// window size and a large one, the focus ring from the keyboard, the hidden
// undo notice and the case sub-tabs as tabs.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, ready, settled, startSuite } from './records_harness.mjs';
import { PAGE_STORE, putStoredText } from './page_store.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..', '..');
const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const SAMPLE_STATE = JSON.parse(readFileSync(join(repo, 'frontend', 'public', 'sample_pack_v7.json'), 'utf8')).state;
const TOUR = `${PAGE_STORE}\nconst SAMPLE_STATE = ${JSON.stringify(SAMPLE_STATE)};\n${readFileSync(join(here, 'design_tour.js'), 'utf8')}`;

// Colour pairs of the page's own palette that fall short of the contrast
// ratio; they stay as they are (the README lists them), every other pair
// must pass. Foreground and background as axe reports them.
const OWN_PALETTE = [
  ['#9ca3af', '#ffffff'], // the top bar's inactive tab labels
  ['#7d8794', '#ffffff'], // muted lines (sub-titles, hints)
  ['#808080', '#ffffff'], // --grey-600: detail keys, the composer's foot hint
  ['#808080', '#fafafa'], // --grey-600 on --surface-2
];

const suite = startSuite();

// The critical and serious findings of axe over the page as it is now, each
// as "rule: target (detail)".
async function axeFindings(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(AXE);
  const result = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), data: n.any.concat(n.all, n.none).map((c) => c.data).find(Boolean) || null })),
    }));
  });
  const out = [];
  for (const v of result) {
    if (v.impact !== 'critical' && v.impact !== 'serious') continue;
    for (const n of v.nodes) {
      if (v.id === 'color-contrast' && n.data && OWN_PALETTE.some(([fg, bg]) => n.data.fgColor === fg && n.data.bgColor === bg)) continue;
      const detail = v.id === 'color-contrast' && n.data ? ` (${n.data.fgColor} on ${n.data.bgColor}, ${n.data.contrastRatio})` : '';
      out.push(`${v.id}: ${n.target}${detail}`);
    }
  }
  return out;
}

async function tourFindings(page) {
  const findings = [];
  const views = [];
  for (let step = 0; step < 100; step += 1) {
    const answer = await page.evaluate(`(async (step) => {\n${TOUR}\n})(${step})`);
    if (answer === 'reload') {
      await page.reload();
      await ready(page);
    } else if (answer.startsWith('shot ')) {
      const view = answer.slice(5);
      views.push(view);
      for (const f of await axeFindings(page)) findings.push(`${view} ${f}`);
    } else if (answer.startsWith('ok ')) {
      return { findings, views };
    } else if (!answer.startsWith('skip ')) {
      throw new Error(answer);
    }
  }
  throw new Error('the tour did not end');
}

describe('axe', () => {
  for (const [width, height] of [[460, 680], [1280, 800]]) {
    it(`every tab and dialog at ${width} × ${height}: no critical or serious finding`, async () => {
      const { page, context, errors } = await openPage(suite.browser, suite.bridge.url, { viewport: { width, height } });
      await page.emulateMedia({ reducedMotion: 'reduce' });
      const { findings, views } = await tourFindings(page);
      assert.ok(views.length >= 20, views.join(', '));
      assert.deepEqual(findings, []);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

// Every control reached with Tab shows the accent ring, clear of its own
// shadow; the faded undo notice is never reached.
async function tabThrough(page, count) {
  const seen = [];
  for (let i = 0; i < count; i += 1) {
    await page.keyboard.press('Tab');
    seen.push(await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return { name: 'body' };
      const cs = getComputedStyle(el);
      return {
        name: el.id || el.getAttribute('data-action') || el.getAttribute('aria-label') || el.className || el.tagName,
        ring: `${cs.outlineStyle} ${cs.outlineWidth} ${cs.outlineColor}`,
        toast: Boolean(el.closest('.toast')),
      };
    }));
  }
  return seen;
}

describe('keyboard', () => {
  it('a strong focus ring from the keyboard only; the faded undo notice leaves the tab order; the legal column takes the focus', async () => {
    const { page, context, errors } = await openPage(suite.browser, suite.bridge.url, { viewport: { width: 460, height: 680 } });
    await putStoredText(page, JSON.stringify(SAMPLE_STATE));
    await page.reload();
    await ready(page);
    await page.click('.topNavBtn[data-tab="records"]');
    await page.waitForSelector('.recMini');
    // The pointer's look stays: a clicked button shows no ring.
    await page.click('[data-action="clear-record-filters"]');
    assert.equal(await page.$eval('[data-action="clear-record-filters"]', (el) => getComputedStyle(el).outlineStyle), 'none');
    await page.click('#mfKw');
    assert.equal(await page.$eval('#mfKw', (el) => getComputedStyle(el).outlineStyle), 'none');

    // A notice whose undo button was left as a faded undo notice leaves it:
    // shown, then faded by its timer.
    await page.evaluate(() => document.querySelector('.recMini [data-action="copy-record"]').click());
    await page.evaluate(() => {
      const toast = document.getElementById('toast');
      const act = toast.querySelector('.toastAct');
      act.hidden = false;
      act.textContent = '되돌리기';
    });
    await page.waitForFunction(() => !document.getElementById('toast').classList.contains('show'));
    await settled(page);
    const seen = await tabThrough(page, 30);
    assert.deepEqual(seen.filter((s) => s.name === 'body' || s.toast), []);
    for (const s of seen) assert.equal(s.ring, 'solid 2px rgb(10, 132, 255)', s.name);
    await page.screenshot({ path: join(repo, 'build', 'artifacts', 'a11y_focus_ring.png') }).catch(() => {});

    await page.click('.topNavBtn[data-tab="legal"]');
    await page.waitForSelector('.legalHub');
    await page.focus('.topNavBtn[data-tab="legal"]');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('serviceContent')), true);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

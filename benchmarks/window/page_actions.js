// Run in the bench's window once the page has started: waits for "state
// loaded", then times from the click to the next drawn frame the records tab,
// the home tab and the composer opened on the records tab (RUNS each), counts
// the DOM nodes on the records tab and idles IDLE_MS for the memory sample.
// Answers "ok RECORDS_MS HOME_MS COMPOSER_MS NODES" (medians).
const times = window.__benchTimes;
if (!times) return 'fail: the monitor did not run';
const end = Date.now() + 300000;
while (!times.loaded && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
if (!times.loaded) return 'fail: the state never loaded';
const runs = globalThis.RUNS || 3;
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const clickToFrame = (sel, done) => new Promise((resolve, reject) => {
  const el = document.querySelector(sel);
  if (!el) { reject(new Error(`missing ${sel}`)); return; }
  const t0 = performance.now();
  // Asked for before the click, so that this frame's task after the paint
  // comes before any work the action puts after the frame (a save).
  const frame = () => {
    if (done()) setTimeout(() => resolve(performance.now() - t0), 0);
    else if (performance.now() - t0 > 120000) reject(new Error(`timed out: ${sel}`));
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  el.click();
});
const onRecords = () => document.querySelector('.recordsPageShell') !== null;
const onHome = () => document.querySelector('.homeFeedCard') !== null;
const composerOpen = () => document.querySelector('#recordComposerModal[open]') !== null;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const t = { records: [], home: [], composer: [] };
// The first switch writes the loaded state once; its save is let settle.
await clickToFrame('.topNavBtn[data-tab="records"]', onRecords);
await pause(globalThis.SETTLE_MS || 3000);
for (let i = 0; i < runs; i += 1) {
  t.home.push(await clickToFrame('.serviceLogo', onHome));
  await pause(globalThis.SETTLE_MS || 3000);
  t.records.push(await clickToFrame('.topNavBtn[data-tab="records"]', onRecords));
  await pause(globalThis.SETTLE_MS || 3000);
  t.composer.push(await clickToFrame('[data-action="open-record-composer"]', composerOpen));
  document.querySelector('#recordComposerModal [data-action="close-record-composer"]').click();
  await pause(300);
}
const nodes = document.getElementsByTagName('*').length;
await pause(globalThis.IDLE_MS || 5000);
return `ok ${Math.round(median(t.records))} ${Math.round(median(t.home))} ${Math.round(median(t.composer))} ${nodes}`;

// Run in the bench's window once the page has started: waits for "state
// loaded", switches to the records tab and waits for the first save after the
// start to commit (its "tab -> records" log line; it writes every
// re-verified record), then times from the click to the next drawn frame the
// home tab, the records tab and the composer opened on the records tab, RUNS
// rounds of the three. Each tab switch's own save is waited for (its log
// line) before the next click, so no timing overlaps a save. Counts the DOM
// nodes on the records tab and idles IDLE_MS for the memory sample.
// Answers "ok RECORDS_MS,... HOME_MS,... COMPOSER_MS,... NODES" (every run).
const times = window.__benchTimes;
if (!times) return 'fail: the monitor did not run';
const limit = globalThis.LIMIT_MS || 900000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const end = Date.now() + limit;
while (!times.loaded && Date.now() < end) await sleep(20);
if (!times.loaded) return 'fail: the state never loaded';
const runs = globalThis.RUNS || 3;

// The page writes "tab -> NAME" once a tab switch's save has committed.
const saved = [];
const log = console.log;
console.log = function logged(...values) {
  if (typeof values[0] === 'string' && values[0].startsWith('tab -> ')) saved.push(values[0].slice(7));
  return log.apply(this, values);
};
const committed = async (tab, what) => {
  const stop = Date.now() + limit;
  while (!saved.includes(tab)) {
    if (Date.now() > stop) throw new Error(`no commit of ${what}`);
    await sleep(5);
  }
};
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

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
// Clicks a tab, times it to its frame and waits for its save to commit.
const tabTime = async (sel, tab, shown) => {
  saved.length = 0;
  const ms = await clickToFrame(sel, shown);
  await committed(tab, `the switch to ${tab}`);
  return ms;
};
const onRecords = () => document.querySelector('.recordsPageShell') !== null;
const onHome = () => document.querySelector('.homeFeedCard') !== null;
const composerOpen = () => document.querySelector('#recordComposerModal[open]') !== null;
const t = { records: [], home: [], composer: [] };
try {
  // The first switch after a start writes every re-verified record.
  await tabTime('.topNavBtn[data-tab="records"]', 'records', onRecords);
  await frames();
  for (let i = 0; i < runs; i += 1) {
    t.home.push(await tabTime('.serviceLogo', 'home', onHome));
    t.records.push(await tabTime('.topNavBtn[data-tab="records"]', 'records', onRecords));
    t.composer.push(await clickToFrame('[data-action="open-record-composer"]', composerOpen));
    document.querySelector('#recordComposerModal [data-action="close-record-composer"]').click();
    while (composerOpen()) await sleep(5);
    await frames();
  }
} catch (err) {
  return `fail: ${err.message}`;
}
const nodes = document.getElementsByTagName('*').length;
await sleep(globalThis.IDLE_MS || 5000);
const list = (xs) => xs.map((x) => Math.round(x)).join(',');
return `ok ${list(t.records)} ${list(t.home)} ${list(t.composer)} ${nodes}`;

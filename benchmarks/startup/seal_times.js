// After start-up: one tab switch (the first save writes the re-verified
// state), then SEAL_RUNS seals of one new record each, and answers
// "ok FIRST_SAVE_MS SEAL_MS SEAL_MS ..." from each click (the tab, the
// signature step's confirm button) to the page's log line that follows the
// committed write ("tab -> ", "record sealed").
const runs = Number(globalThis.SEAL_RUNS || 3);
const times = window.__benchTimes;
const end = Date.now() + 300000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
while (!times.loaded && Date.now() < end) await sleep(10);
if (!times.loaded) return 'fail: the state never loaded';
const $ = (sel) => document.querySelector(sel);
const until = async (fn, what, ms = 900000) => {
  const stop = performance.now() + ms;
  while (performance.now() < stop) {
    if (fn()) return;
    await sleep(1);
  }
  throw new Error('timed out waiting for ' + what);
};
let seen = {};
const log = console.log;
console.log = function logged(...values) {
  if (typeof values[0] === 'string') seen[values[0].startsWith('tab -> ') ? 'tab' : values[0]] = performance.now();
  return log.apply(this, values);
};
const type = (sel, value, kind = 'input') => {
  const el = $(sel);
  el.value = value;
  el.dispatchEvent(new Event(kind, { bubbles: true }));
};
try {
  seen = {};
  let start = performance.now();
  $('.topNavBtn[data-tab="records"]').click();
  await until(() => seen.tab, 'the first save');
  const out = [Math.round(seen.tab - start)];
  await sleep(1000);
  for (let i = 0; i < runs; i += 1) {
    $('[data-action="open-record-composer"]').click();
    await until(() => $('#recordSummary'), 'the composer');
    type('#recordSummary', `측정용 기록 ${i + 1}`);
    type('#recordActorRow select.namePicker', '학생7', 'change');
    await until(() => !$('#btnSaveRecord').disabled, 'the save button');
    $('#btnSaveRecord').click();
    await until(() => $('#signatureModal')?.open, 'the signature step');
    seen = {};
    start = performance.now();
    $('[data-action="confirm-signature-submit"]').click();
    await until(() => seen['record sealed'], 'the seal');
    out.push(Math.round(seen['record sealed'] - start));
    await sleep(1000);
    $('#signSuccessModal [data-action]')?.click();
    await sleep(300);
  }
  return 'ok ' + out.join(' ');
} catch (err) {
  return 'fail: ' + err.message;
}

// After start-up: the first seal after the start, then, GAP_MS after the
// start, a second one; answers "ok LOADED_MS FIRST_SEAL_MS LATER_SEAL_MS"
// (start of the page script to "state loaded"; each seal from the signature
// step's confirm click to the notice "봉인 완료").
const gap = Number(globalThis.GAP_MS || 60000);
const times = window.__benchTimes;
const began = performance.timeOrigin;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const end = Date.now() + 300000;
while (!times.loaded && Date.now() < end) await sleep(10);
if (!times.loaded) return 'fail: the state never loaded';
const $ = (sel) => document.querySelector(sel);
const until = async (fn, what, ms = 300000) => {
  const stop = performance.now() + ms;
  while (performance.now() < stop) {
    if (fn()) return;
    await sleep(1);
  }
  throw new Error('timed out waiting for ' + what);
};
const type = (sel, value, kind = 'input') => {
  const el = $(sel);
  el.value = value;
  el.dispatchEvent(new Event(kind, { bubbles: true }));
};
const seal = async (summary) => {
  $('[data-action="open-record-composer"]').click();
  await until(() => $('#recordSummary'), 'the composer');
  type('#recordSummary', summary);
  type('#recordActorRow select.namePicker', '학생7', 'change');
  await until(() => !$('#btnSaveRecord').disabled, 'the save button');
  $('#btnSaveRecord').click();
  await until(() => $('#signatureModal')?.open, 'the signature step');
  const start = performance.now();
  $('[data-action="confirm-signature-submit"]').click();
  await until(() => /^봉인 완료/.test($('#toast .toastMsg')?.textContent || ''), 'the seal notice');
  const ms = Math.round(performance.now() - start);
  await sleep(500);
  $('#signSuccessModal [data-action]')?.click();
  await sleep(300);
  return ms;
};
try {
  const first = await seal('시작 직후 봉인한 측정용 기록');
  while (performance.now() < gap) await sleep(100);
  const later = await seal('나중에 봉인한 측정용 기록');
  return `ok ${Math.round(times.loaded - began)} ${first} ${later}`;
} catch (err) {
  return 'fail: ' + err.message;
}

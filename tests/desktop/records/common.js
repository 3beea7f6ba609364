const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Limits are upper bounds for a slow, busy machine.
const until = async (fn, what, ms = 60000) => {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const v = await fn();
    if (v) return v;
    await sleep(50);
  }
  throw new Error('timed out waiting for ' + what);
};
const $ = (sel) => document.querySelector(sel);
const click = (sel) => {
  const el = $(sel);
  if (!el) throw new Error('missing ' + sel);
  el.click();
};
const type = (sel, value, kind = 'input') => {
  const el = $(sel);
  if (!el) throw new Error('missing ' + sel);
  el.value = value;
  el.dispatchEvent(new Event(kind, { bubbles: true }));
};
// The stored state, read from the page store (pageStore comes first).
const stored = async () => JSON.parse((await pageStore('get', 'hearthlog_state_v1')) || 'null');
// Writes one record about 학생7 in the composer and confirms the signature
// step; the seal then goes on in the page.
const startSeal = async (summary) => {
  await until(() => $('[data-action="open-record-composer"]'), 'the shell');
  // A seal asked for during start-up waits for the stored state, so one try is enough.
  click('[data-action="open-record-composer"]');
  await until(() => $('#recordSummary'), 'the composer');
  type('#recordSummary', summary);
  type('#recordActorRow select.namePicker', '학생7', 'change');
  await until(() => !$('#btnSaveRecord').disabled, 'the save button');
  click('#btnSaveRecord');
  await until(() => $('#signatureModal')?.open, 'the signature step');
  click('[data-action="confirm-signature-submit"]');
};
// Seals one record as above; gives the stored record.
const sealRecord = async (summary) => {
  await startSeal(summary);
  return until(async () => (await stored())?.records?.[0], 'the sealed record');
};

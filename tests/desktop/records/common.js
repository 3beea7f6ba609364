const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (fn, what, ms = 20000) => {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const v = fn();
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
const stored = () => JSON.parse(localStorage.getItem('hearthlog_state_v1') || 'null');

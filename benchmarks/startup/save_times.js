// After start-up: one switch to the cases tab, whose save (the first after
// the start, writing every re-verified record) is waited for and not timed,
// then SAVE_RUNS switches between the home and cases tabs (each saves the
// layout; neither tab lists every record). Answers "ok MS MS ..." from each
// timed click to its "tab -> " log line, which the page writes once the save
// has committed.
const runs = Number(globalThis.SAVE_RUNS || 5);
const times = window.__benchTimes;
const end = Date.now() + 300000;
while (!times.loaded && Date.now() < end) await new Promise((r) => setTimeout(r, 10));
if (!times.loaded) return 'fail: the state never loaded';
let seen = null;
const log = console.log;
console.log = function logged(...values) {
  if (typeof values[0] === 'string' && values[0].startsWith('tab -> ')) seen = performance.now();
  return log.apply(this, values);
};
const out = [];
for (let i = -1; i < runs; i += 1) {
  const tab = i % 2 ? 'cases' : 'home';
  const button = document.querySelector(`[data-action="tab"][data-tab="${tab}"]`);
  if (!button) return 'fail: no tab button';
  seen = null;
  const start = performance.now();
  button.click();
  while (seen === null && performance.now() - start < 900000) await new Promise((r) => setTimeout(r, 1));
  if (seen === null) return 'fail: no save';
  if (i >= 0) out.push(Math.round(seen - start));
  await new Promise((r) => setTimeout(r, 200));
}
return 'ok ' + out.join(' ');

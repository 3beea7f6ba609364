// After start-up: switches between the cases and home tabs RUNS times (each
// switch saves the whole state; neither tab lists every record) and answers
// "ok MS MS ..." from each click to its "tab -> " log line,
// which the page writes once the save has been stored.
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
for (let i = 0; i < runs; i += 1) {
  const tab = i % 2 ? 'home' : 'cases';
  const button = document.querySelector(`[data-action="tab"][data-tab="${tab}"]`);
  if (!button) return 'fail: no tab button';
  seen = null;
  const start = performance.now();
  button.click();
  while (seen === null && performance.now() - start < 120000) await new Promise((r) => setTimeout(r, 1));
  if (seen === null) return 'fail: no save';
  out.push(Math.round(seen - start));
  await new Promise((r) => setTimeout(r, 200));
}
return 'ok ' + out.join(' ');

// Waits for the page's "state loaded" and answers
// "ok LOADED_MS VERIFIES FIRST_VERIFY_MS WAITING_MS BETWEEN_MS" (the first two epoch ms).
const times = window.__benchTimes;
if (!times) return 'fail: the monitor did not run';
const end = Date.now() + 120000;
while (!times.loaded && Date.now() < end) await new Promise((r) => setTimeout(r, 10));
if (!times.loaded) return 'fail: the state never loaded';
return `ok ${times.loaded} ${times.verifies} ${times.firstVerify} ${Math.round(times.waiting)} ${Math.round(times.between)}`;

// How long the browser tests wait at most. Every wait ends as soon as its
// condition holds; these are upper bounds for a slow machine (two busy
// cores), not guesses at the usual time. HEARTHLOG_TEST_TIME_SCALE
// multiplies them all (2 on a machine twice as slow again).
const scale = Number(process.env.HEARTHLOG_TEST_TIME_SCALE) > 0 ? Number(process.env.HEARTHLOG_TEST_TIME_SCALE) : 1;

export const LIMITS = {
  // One step of the page: a click's render, a dialog, a notice, a small save.
  step: 60000 * scale,
  // Work over thousands of records: a restore, a backup, the first save after
  // a start, a reload that reads them all.
  heavy: 600000 * scale,
};

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `check` (sync or async) until it answers something truthy, at most
// `limit` ms; throws `what` when it never does.
export async function until(check, what, limit = LIMITS.step, every = 100) {
  const end = Date.now() + limit;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${limit} ms waiting for ${what}`);
    await sleep(every);
  }
}

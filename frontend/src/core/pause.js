// Long work on the page's one thread (a restore, a backup, re-verifying
// thousands of records) is done a part at a time: between parts the page
// draws its frames and takes input.
//
//   const pause = pauser();
//   for (const r of records) { work(r); await pause(); }
//
// `pause()` gives the thread back once the work has run PART_MS since it last
// did, and otherwise settles at once.

export const PART_MS = 40;

const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

// One turn of the event loop: the page draws and handles input before the
// work goes on. A message comes back without the timers' minimum delay.
export function yieldToPage() {
  const sched = globalThis.scheduler;
  if (sched && typeof sched.yield === 'function') return sched.yield();
  if (typeof MessageChannel === 'function') {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    });
  }
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export function pauser(partMs = PART_MS) {
  let since = now();
  return async () => {
    if (now() - since < partMs) return;
    await yieldToPage();
    since = now();
  };
}

// Maps `list` through `fn` (item, index), pausing between items.
export async function mapInParts(list, fn, pause = pauser()) {
  const out = new Array(list.length);
  for (let i = 0; i < list.length; i += 1) {
    out[i] = fn(list[i], i);
    await pause();
  }
  return out;
}

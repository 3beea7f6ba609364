// Long work on the page's one thread (a restore, a backup, re-verifying
// thousands of records) is done a part at a time: between parts the page
// draws its frames and takes input.
//
//   const pause = pauser();
//   for (const r of records) { work(r); await pause(); }
//
// `pause()` gives the thread back once the work has run PART_MS since it last
// did, and otherwise settles at once.

import { host } from './host.js';

const PART_MS = 40;

const now = () => {
  const clock = host().performance;
  return clock !== undefined ? clock.now() : Date.now();
};

// One turn of the event loop: the page draws and handles input before the
// work goes on. A message comes back without the timers' minimum delay.
function yieldToPage() {
  const sched = host().scheduler;
  if (sched && typeof sched.yield === 'function') return sched.yield();
  const Channel = host().MessageChannel;
  if (typeof Channel === 'function') {
    return new Promise((resolve) => {
      const channel = new Channel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    });
  }
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// How long a wait for a frame lasts at most (a hidden page draws none).
const FRAME_WAIT_MS = 100;

// Settles once the page has drawn its next frame (the animation frame, then a
// task after it), or after FRAME_WAIT_MS where no frame comes.
export function yieldToFrame() {
  const raf = host().requestAnimationFrame;
  return new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      setTimeout(resolve, 0);
    };
    if (typeof raf === 'function') raf(go);
    setTimeout(go, typeof raf === 'function' ? FRAME_WAIT_MS : 0);
  });
}

// Messages alone may give the thread back without a frame being drawn (an
// engine may run them before it draws): at least every FRAME_GAP_MS a pause
// waits for a frame.
export const FRAME_GAP_MS = 200;

export function pauser(partMs = PART_MS) {
  let since = now();
  let drawn = since;
  return async () => {
    if (now() - since < partMs) return;
    if (now() - drawn >= FRAME_GAP_MS) {
      await yieldToFrame();
      drawn = now();
    } else {
      await yieldToPage();
    }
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

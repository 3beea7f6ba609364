// Long work done a part at a time gives the same results as done in one go,
// and gives the page back between its parts.
import { describe, expect, test } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { FRAME_GAP_MS, pauser, mapInParts, yieldToFrame } from '../../src/core/pause.js';
import { canonicalJson, canonicalJsonInParts, sha256Hex, sha256HexInParts } from '../../src/core/seal.js';
import { normalizeState, normalizeStateInParts } from '../../src/core/shape.js';
import { backupState, backupStateInParts } from '../../src/backup/backupfile.js';
import { jsonNestingDepth, jsonNestingDepthInParts } from '../../src/backup/check.js';

const here = new URL('.', import.meta.url).pathname;
const samplePack = () => JSON.parse(readFileSync(join(here, '..', '..', 'public', 'sample_pack_v7.json'), 'utf8'));
const smallBackup = () => JSON.parse(readFileSync(join(here, 'fixtures', 'backup_small.json'), 'utf8'));

// A pause that yields every time, counting its turns.
function countingPause() {
  const yieldEvery = pauser(0);
  const pause = async () => {
    pause.turns += 1;
    await yieldEvery();
  };
  pause.turns = 0;
  return pause;
}

describe('work in parts', () => {
  test('a pauser gives the thread back once its part has run', async () => {
    let ticks = 0;
    const timer = setInterval(() => { ticks += 1; }, 0);
    try {
      const pause = pauser(5);
      // Busy work that only a pause can interrupt, until a timer has run
      // (or for a span no busy machine needs).
      const until = Date.now() + 10000;
      while (ticks === 0 && Date.now() < until) await pause();
      expect(ticks).toBeGreaterThan(0);
    } finally {
      clearInterval(timer);
    }
    const pause = countingPause();
    expect(await mapInParts([1, 2, 3], (v, i) => v * 10 + i, pause)).toEqual([10, 21, 32]);
    expect(pause.turns).toBe(3);
  });

  test('long work waits for a drawn frame now and then, and goes on where no frame comes', async () => {
    const frames = [];
    const saved = globalThis.requestAnimationFrame;
    try {
      // Frames that come: each request is answered after a timer.
      globalThis.requestAnimationFrame = (fn) => { frames.push(performance.now()); setTimeout(fn, 1); return frames.length; };
      const pause = pauser(1);
      const until = performance.now() + 3 * FRAME_GAP_MS + 50;
      while (performance.now() < until) await pause();
      expect(frames.length).toBeGreaterThanOrEqual(2);
      // A page that draws no frame: the wait ends by itself.
      globalThis.requestAnimationFrame = () => 0;
      const t0 = performance.now();
      await yieldToFrame();
      expect(performance.now() - t0).toBeLessThan(5000);
    } finally {
      globalThis.requestAnimationFrame = saved;
    }
  });

  test('a state normalised, written and hashed in parts is the same as in one go', async () => {
    const pack = samplePack();
    const awkward = {
      v: 10,
      tab: 'cases',
      records: [...pack.state.records.slice(0, 5), { id: '한글😀', summary: 'a\u2028b "q" \\' }],
      cases: { ...pack.state.cases, 7: { title: '숫자 키' } },
      extra: [1, undefined, () => 1, 'x'],
      selectedCaseId: 7,
    };
    // Normalised once first: a record without a seal chain gets new ids and
    // times each time it is normalised.
    for (const value of [pack, smallBackup(), awkward, {}, { records: [] }].map(normalizeState)) {
      const once = normalizeState(value);
      const pause = countingPause();
      const parts = await normalizeStateInParts(value, pause);
      expect(JSON.stringify(parts)).toBe(JSON.stringify(once));
      expect(pause.turns).toBe(once.records.length);
      const text = canonicalJson(once);
      expect(await canonicalJsonInParts(once, countingPause())).toBe(text);
      expect(await sha256HexInParts(text, countingPause())).toBe(sha256Hex(text));
    }
    expect(await canonicalJsonInParts(awkward, countingPause())).toBe(canonicalJson(awkward));
    expect(await canonicalJsonInParts([1, { b: 1, a: 2 }], countingPause())).toBe(canonicalJson([1, { b: 1, a: 2 }]));
  });

  test('the script\'s own digest in parts keeps surrogate pairs whole across its parts', async () => {
    const subtle = globalThis.crypto.subtle;
    Object.defineProperty(globalThis.crypto, 'subtle', { value: undefined, configurable: true });
    try {
      // A pair across the first part's end (65,536 code units), and a lone surrogate.
      const text = `${'a'.repeat(65535)}😀${'한'.repeat(70000)}\ud800 end`;
      expect(await sha256HexInParts(text, countingPause())).toBe(sha256Hex(text));
    } finally {
      Object.defineProperty(globalThis.crypto, 'subtle', { value: subtle, configurable: true });
    }
  });

  test('a backup\'s state in parts is the same as in one go', async () => {
    const state = normalizeState(samplePack());
    expect(JSON.stringify(await backupStateInParts(state, countingPause()))).toBe(JSON.stringify(backupState(state)));
    const small = normalizeState(smallBackup());
    const withOddValues = { ...small, tab: 'cases', records: small.records.map((r) => ({ ...r, lv: undefined, n: Infinity })) };
    expect(JSON.stringify(await backupStateInParts(withOddValues, countingPause())))
      .toBe(JSON.stringify(backupState(withOddValues)));
  });

  test('the nesting depth is read across parts of the text (escapes at a part\'s end included)', async () => {
    // The scan works through parts of 262,144 characters.
    const part = 1 << 18;
    const pad = (n) => ' '.repeat(n);
    const escapedAtEnd = `{"a":"${pad(part - 7)}\\"[[[[","b":[[1]]}`;
    expect(escapedAtEnd.charAt(part - 1)).toBe('\\');
    const deep = `${pad(part - 2)}[[[[]]]]`;
    for (const [text, depth] of [[escapedAtEnd, 3], [deep, 4], ['{"a":"[[[[{{{{\\"","b":[[1]]}', 3]]) {
      expect(jsonNestingDepth(text)).toBe(depth);
      expect(await jsonNestingDepthInParts(text, countingPause())).toBe(depth);
    }
  });
});

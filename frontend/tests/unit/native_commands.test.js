// The page names the native commands it calls in one module: every call goes
// through a name of core/commands.js, and every such name is one the host
// answers.
import { describe, expect, test } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as commands from '../../src/core/commands.js';

const here = dirname(fileURLToPath(import.meta.url));
const src = join(here, '..', '..', 'src');
const hostSrc = join(here, '..', '..', '..', 'src', 'main');

function files(dir, pattern) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...files(path, pattern));
    else if (pattern.test(name)) out.push(path);
  }
  return out;
}

describe('the native command names', () => {
  test('no call names its command by a literal', () => {
    const literal = /callNative\(\s*['"`]/;
    const calling = files(src, /\.m?js$/).filter((f) => literal.test(readFileSync(f, 'utf8')));
    expect(calling.map((f) => relative(src, f))).toEqual([]);
  });

  test('each name is one the host\'s sources give', () => {
    const host = files(hostSrc, /\.(cpp|hpp)$/).map((f) => readFileSync(f, 'utf8')).join('\n');
    const names = Object.values(commands);
    expect(names).toHaveLength(9);
    expect(new Set(names).size).toBe(names.length);
    expect(names.filter((name) => !host.includes(`"${name}"`))).toEqual([]);
  });
});

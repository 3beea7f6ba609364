import { afterEach, describe, expect, it } from 'vitest';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { checkImports, hostGlobalsIn, importsOf } from '../../tools/check_imports.mjs';

let dir = null;
function tree(files) {
  dir = mkdtempSync(join(tmpdir(), 'imports-'));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, path)), { recursive: true });
    writeFileSync(join(dir, path), text);
  }
  return dir;
}
afterEach(() => { if (dir) rmSync(dir, { recursive: true, force: true }); dir = null; });

describe('the import check', () => {
  it('reads every form of import and skips commented ones', () => {
    const text = [
      "import { a } from './a.js';",
      'import {\n  b,\n  c,\n} from "./b.js";',
      "export * from './c.js';",
      "export { d } from './d.js';",
      "import './e.css';",
      "const f = () => import('./f.js');",
      "// import { g } from './g.js';",
      "/* import { h } from './h.js'; */",
      "import url from '../x.json?url';",
    ].join('\n');
    expect(importsOf(text)).toEqual(['./a.js', './b.js', './c.js', './d.js', '../x.json?url', './e.css', './f.js']);
  });

  it('finds a loop and imports against the stack, and passes a clean tree', () => {
    const faults = checkImports(tree({
      'core/a.js': "import { b } from './b.js';\n",
      'core/b.js': "import { a } from './a.js';\nimport { s } from '../shell/s.js';\n",
      'shell/s.js': "import { v } from '../cases/v.js';\n",
      'cases/v.js': "import { r } from '../records/r.js';\n",
      'records/r.js': "import { a } from '../core/a.js';\n",
    }), new Set());
    expect(faults).toEqual(expect.arrayContaining([
      'core/b.js -> shell/s.js: core imports from shell',
      'shell/s.js -> cases/v.js: shell imports the view cases',
      'cases/v.js -> records/r.js: the view cases imports the view records',
      expect.stringMatching(/^cycle: core\/a\.js -> core\/b\.js -> core\/a\.js/),
    ]));
    rmSync(dir, { recursive: true, force: true });

    expect(checkImports(tree({
      'core/a.js': "export const a = 1;\n",
      'shell/s.js': "import { a } from '../core/a.js';\n",
      'cases/v.js': "import { a } from '../core/a.js';\nimport { s } from '../shell/s.js';\n",
      'main.js': "import { v } from './cases/v.js';\n",
    }), new Set())).toEqual([]);
  });

  it('fails a core file that reads a host global, and only core', () => {
    const read = "export const f = () => localStorage.getItem('k');\n";
    expect(checkImports(tree({ 'core/a.js': read, 'shell/s.js': read, 'cases/v.js': read }), new Set()))
      .toEqual(['core/a.js:1: localStorage: core reads a host global']);
  });

  it('tells a host global from members, keys, parameters, comments and texts', () => {
    const text = [
      'const a = window.x; // window',
      'const b = { window: 1, document: 2 };',
      "x.window; y?.indexedDB; 'localStorage'; \"document\"; /* navigator */",
      'const c = typeof performance; const d = e ? fetch : null;',
      'function f(crypto) { return crypto.algorithm; }',
      'await crypto.subtle.digest(); globalThis.indexedDB;',
    ].join('\n');
    expect(hostGlobalsIn(text)).toEqual(['1: window', '4: performance', '4: fetch', '6: crypto.subtle', '6: globalThis']);
  });

  it('asks for a known edge to be dropped once it is gone', () => {
    const faults = checkImports(tree({ 'core/a.js': 'export const a = 1;\n' }), new Set(['cases/v.js -> records/r.js']));
    expect(faults).toEqual(['cases/v.js -> records/r.js: listed as known but no longer there; take it off the list']);
  });
});

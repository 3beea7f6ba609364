// Checks how the page's modules import each other:
//   - no cycle among the files of src/;
//   - the folders stack: core imports nothing from shell or a view, shell
//     imports no view, and no view folder imports another view folder;
//   - core reads no global of the page's host (the window, the document,
//     storage, ...): the shell gives them to it (core/host.js).
// Prints every fault and exits 1 if there is one.
//
//   node tools/check_imports.mjs [src folder]

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(process.argv[2] || join(here, '..', 'src'));

const CORE = 'core';
const SHELL = 'shell';
const VIEWS = new Set(['records', 'cases', 'report', 'backup']);

// Imports that still cross the stack or close a loop, each to be moved away.
// They are left out of both checks; an edge listed here that is no longer
// there is a fault too, so the list only shrinks.
const KNOWN = new Set([
]);

// The host's globals that core may not name; `crypto` only where it is read
// as the global (a parameter of that name is fine).
const HOST_GLOBALS = [
  'window', 'document', 'globalThis', 'self', 'navigator', 'location', 'history', 'localStorage', 'sessionStorage',
  'indexedDB', 'IDBKeyRange', 'performance', 'scheduler', 'requestAnimationFrame', 'MessageChannel', 'fetch',
  'chrome', 'webkit', 'alert', 'confirm', 'getComputedStyle', 'matchMedia',
];
const HOST_GLOBAL = new RegExp(
  `(?<![\\w$.'"])(?:${HOST_GLOBALS.join('|')})(?![\\w$])|(?<![\\w$.])crypto\\s*\\.\\s*(?:subtle|getRandomValues|randomUUID)\\b`,
  'g',
);

function sourceFiles(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...sourceFiles(path));
    else if (/\.(m?js)$/.test(name)) out.push(path);
  }
  return out;
}

function stripComments(text) {
  // Good enough for our sources: no import specifier holds "//" or "/*".
  return text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`\\])\/\/.*$/gm, '$1');
}

export function importsOf(text) {
  const code = stripComments(text);
  const specs = [];
  const patterns = [
    /\b(?:import|export)\s[^;'"`]*?\bfrom\s*['"]([^'"]+)['"]/g, // import … from '…', export … from '…'
    /\bimport\s*['"]([^'"]+)['"]/g,                             // import '…'
    /\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g,                   // import('…')
  ];
  for (const re of patterns) for (const m of code.matchAll(re)) specs.push(m[1]);
  return specs;
}

function folderOf(rel) {
  const parts = rel.split(sep);
  return parts.length > 1 ? parts[0] : '';
}

function stackFault(fromFolder, toFolder) {
  if (fromFolder === toFolder) return null;
  if (fromFolder === CORE && toFolder !== CORE) return `core imports from ${toFolder || 'the top'}`;
  if (fromFolder === SHELL && VIEWS.has(toFolder)) return `shell imports the view ${toFolder}`;
  if (fromFolder === SHELL && toFolder === '') return 'shell imports the top';
  if (VIEWS.has(fromFolder) && VIEWS.has(toFolder)) return `the view ${fromFolder} imports the view ${toFolder}`;
  if (VIEWS.has(fromFolder) && toFolder === '') return `the view ${fromFolder} imports the top`;
  return null;
}

// The host globals a core file names, as "line: name", comments and quoted
// texts aside (a member named so, `x.window` or `{ window: … }`, is no read).
export function hostGlobalsIn(text) {
  const code = stripComments(text).replace(/'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"/g, "''");
  const found = [];
  code.split('\n').forEach((line, i) => {
    for (const m of line.matchAll(HOST_GLOBAL)) {
      const key = /[{,]\s*$/.test(line.slice(0, m.index)) && /^\s*:/.test(line.slice(m.index + m[0].length));
      if (!key) found.push(`${i + 1}: ${m[0].replace(/\s+/g, '')}`);
    }
  });
  return found;
}

export function checkImports(srcRoot, known = KNOWN) {
  const files = sourceFiles(srcRoot).map((f) => relative(srcRoot, f));
  const inSrc = new Set(files);
  const graph = new Map();
  const faults = [];
  const seenKnown = new Set();

  for (const rel of files) {
    const edges = [];
    const text = readFileSync(join(srcRoot, rel), 'utf8');
    if (folderOf(rel) === CORE) {
      for (const at of hostGlobalsIn(text)) faults.push(`${rel.split(sep).join('/')}:${at}: core reads a host global`);
    }
    for (const spec of importsOf(text)) {
      if (!spec.startsWith('.')) continue; // a package
      const target = relative(srcRoot, resolve(srcRoot, dirname(rel), spec.replace(/\?.*$/, '')));
      if (!inSrc.has(target)) continue; // an asset outside src
      const edge = `${rel} -> ${target}`.split(sep).join('/');
      if (known.has(edge)) { seenKnown.add(edge); continue; }
      edges.push(target);
      const fault = stackFault(folderOf(rel), folderOf(target));
      if (fault) faults.push(`${edge}: ${fault}`);
    }
    graph.set(rel, edges);
  }
  for (const edge of known) {
    if (!seenKnown.has(edge)) faults.push(`${edge}: listed as known but no longer there; take it off the list`);
  }

  // Cycles: a depth-first walk, reporting each back edge's loop once.
  const state = new Map();
  const stack = [];
  const reported = new Set();
  const visit = (node) => {
    state.set(node, 1);
    stack.push(node);
    for (const next of graph.get(node) || []) {
      if (state.get(next) === 1) {
        const loop = stack.slice(stack.indexOf(next)).concat(next).map((p) => p.split(sep).join('/'));
        const key = [...loop.slice(0, -1)].sort().join('|');
        if (!reported.has(key)) {
          reported.add(key);
          faults.push(`cycle: ${loop.join(' -> ')}`);
        }
      } else if (!state.has(next)) {
        visit(next);
      }
    }
    stack.pop();
    state.set(node, 2);
  };
  for (const file of [...graph.keys()].sort()) if (!state.has(file)) visit(file);

  return faults;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  // The known list is about our own sources; another folder is checked whole.
  const faults = checkImports(root, process.argv[2] ? new Set() : KNOWN);
  for (const f of faults) console.log(f);
  if (faults.length) {
    console.log(`${faults.length} fault(s) in ${root}`);
    process.exit(1);
  }
  console.log('imports stack, no cycle, core reads no host global');
}

// Shared by the seed scripts: their arguments (HEARTHLOG_INVOKE N OUT_FILE)
// and the page's host bridge played by hearthlog-invoke, so that records are
// sealed and signed by the real device key of this environment.
import { execFile } from 'node:child_process';

export function seedArgs(script) {
  const [invokePath, countText, outFile] = process.argv.slice(2);
  const count = Number(countText);
  if (!invokePath || !Number.isInteger(count) || !outFile) {
    console.error(`usage: node ${script} HEARTHLOG_INVOKE N OUT_FILE`);
    process.exit(2);
  }
  return { invokePath, count, outFile };
}

// Sets the page's host flag and bridge to calls of hearthlog-invoke.
export function actAsHost(invokePath) {
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const child = execFile(invokePath, [cmd, '-'], { maxBuffer: 1 << 20 }, (err, stdout) => {
      const answer = stdout.trim() ? JSON.parse(stdout) : null;
      if (err) reject(new Error(`${cmd}: ${stdout || err.message}`));
      else resolve(answer);
    });
    child.stdin.end(JSON.stringify(args ?? {}));
  });
  globalThis.window = { __HEARTHLOG_HOST__: true, __HEARTHLOG_IPC__: { invoke } };
}

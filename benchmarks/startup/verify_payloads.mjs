// Writes the verify calls' arguments that re-verifying a stored state makes,
// one JSON line {payload, signature, signerPublicKey} per signed record (its
// newest signed revision's canonical payload), for bench_integrity.
//   node verify_payloads.mjs STATE_FILE OUT_FILE
import { readFileSync, writeFileSync } from 'node:fs';
import { canonicalJson, revisionPayloadForCheck } from '../../frontend/src/core/seal.js';

const [stateFile, outFile] = process.argv.slice(2);
if (!stateFile || !outFile) {
  console.error('usage: node verify_payloads.mjs STATE_FILE OUT_FILE');
  process.exit(2);
}
const state = JSON.parse(readFileSync(stateFile, 'utf8'));
const lines = [];
for (const record of state.records) {
  const revisions = record?.integrity?.revisions || [];
  const revision = [...revisions].reverse().find((r) => r.signature && r.signerPublicKey);
  if (!revision) continue;
  lines.push(JSON.stringify({
    payload: canonicalJson(revisionPayloadForCheck(revision)),
    signature: revision.signature,
    signerPublicKey: revision.signerPublicKey,
  }));
}
writeFileSync(outFile, `${lines.join('\n')}\n`);
console.log(`${lines.length} verify payloads`);

// Crosses the bridge for real: revisions are signed and verified by the
// program's own hearthlog-invoke, with its data folders in a temporary place.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { loadPage } from './support.js';

const invokeBin = process.env.HEARTHLOG_INVOKE;

let home;
let env;
beforeAll(() => {
  home = mkdtempSync(join(tmpdir(), 'hearthlog-page-'));
  env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    TMPDIR: join(home, 'tmp'),
  };
});
afterAll(() => {
  if (home) rmSync(home, { recursive: true, force: true });
});

// The bridge as the host offers it: resolves with the answer, rejects with the
// native error text.
async function invoke(cmd, args = {}) {
  const run = spawnSync(invokeBin, [cmd, '-'], { input: JSON.stringify(args), env, encoding: 'utf8' });
  if (run.status !== 0 && run.status !== 1) throw new Error(`hearthlog-invoke failed: ${run.stderr}`);
  const answer = JSON.parse(run.stdout);
  if (run.status === 1) throw answer;
  return answer;
}

const record = {
  id: 'REC_native', ts: '2025-09-18T14:05:00.000Z', storeType: '통화녹취', lv: 'LV4',
  actor: { type: '학부모', name: '3번 모' }, related: [{ type: '관리자', name: '교감' }],
  place: '교외', summary: '밤 11시 통화에서 폭언. 녹취 보관.',
};

describe.skipIf(!invokeBin)('sealing through the native signer', () => {
  test('a natively signed revision verifies; one altered byte fails', async () => {
    const page = await loadPage({ invoke });
    expect(page.isDesktopHost()).toBe(true);
    const identity = await page.refreshSignerIdentity();
    expect(identity.signerFingerprint).toMatch(/^[0-9a-f]{64}$/);

    const sealed = await page.createSealedRecord(record);
    const rev = sealed.integrity.revisions[0];
    expect(rev.signature).toMatch(/^[A-Za-z0-9+/]{86}==$/);
    expect(rev.hash).toBe(page.hashPayload(page.revisionPayloadForCheck(rev)));

    // stored and loaded back, then verified again as at start-up
    page.markStateLoaded();
    await page.saveState({ records: [sealed] });
    const state = await page.reverifyState(await page.loadState());
    const [verified] = state.records;
    expect(verified.integrity.crypto).toMatchObject({ valid: true, code: 'ok', algorithm: 'host-ed25519-v1' });
    expect(page.evaluateIntegrity(verified)).toMatchObject({
      valid: true, trusted: true, verificationStatus: 'verified', code: 'ok', signedOnThisDevice: true,
    });

    // one byte of the stored revision changed: the chain no longer matches its hash
    const text = page.storage.getItem('hearthlog_state_v1');
    const altered = text.replace('"summarySnapshot":"밤 11시', '"summarySnapshot":"밤 12시');
    expect(Buffer.byteLength(altered)).toBe(Buffer.byteLength(text));
    expect(altered).not.toBe(text);
    page.storage.setItem('hearthlog_state_v1', altered);
    const reloaded = await page.reverifyState(await page.loadState());
    expect(page.evaluateIntegrity(reloaded.records[0])).toMatchObject({
      valid: false, verificationStatus: 'invalid', code: 'revision-hash',
    });

    // a change to the visible summary alone does not survive loading: the sealed text shows
    page.storage.setItem('hearthlog_state_v1', text.replace('"summary":"밤 11시', '"summary":"밤 12시'));
    const healed = (await page.loadState()).records[0];
    expect(healed.summary).toBe(record.summary);

    // the same change with the hashes rewritten still fails the native signature check
    const forged = structuredClone(verified);
    const frev = forged.integrity.revisions[0];
    frev.summarySnapshot = frev.summarySnapshot.replace('폭언', '푝언');
    frev.hash = frev.payloadHash = page.hashPayload(page.revisionPayloadForCheck(frev));
    forged.integrity.originalHash = forged.integrity.currentHash = frev.hash;
    const rechecked = await page.reverifyRecord(forged);
    expect(rechecked.integrity.crypto).toMatchObject({ valid: false, code: 'signature-invalid' });
    const ev = page.evaluateIntegrity(rechecked);
    expect(ev).toMatchObject({ valid: true, verificationStatus: 'invalid', code: 'ok', trusted: false });
    expect(page.sealIntact(ev)).toBe(false);
    expect(page.sealMetaBlock(rechecked)).toContain('검증 필요');
  });
});

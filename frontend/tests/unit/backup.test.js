// Backup file, its text and name, and the restore check, with a host double
// that signs and verifies by digest; the last block crosses the real bridge.
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { loadPage } from './support.js';

const nodeSha = (text) => createHash('sha256').update(Buffer.from(text, 'utf8')).digest('hex');
const clone = (v) => JSON.parse(JSON.stringify(v));
const here = new URL('.', import.meta.url).pathname;
const fixture = (name) => readFileSync(join(here, 'fixtures', name), 'utf8');
const samplePack = () => JSON.parse(readFileSync(join(here, '..', '..', 'public', 'sample_pack_v7.json'), 'utf8'));

const BACKUP_MODULES = [
  () => import('../../src/backup/backupfile.js'),
  () => import('../../src/backup/check.js'),
  () => import('../../src/backup/restore.js'),
];

const DEVICE = { signerFingerprint: 'fp-device', signerPublicKey: 'pk-device' };
const signatureOf = (payload, pk) => `SIG(${pk}:${nodeSha(payload)})`;

// A host whose signature is the public key and the payload's digest; the
// verifier answers as the native one does.
async function hostPage({ identity = DEVICE, verify } = {}) {
  const calls = [];
  const page = await loadPage({
    extra: BACKUP_MODULES,
    invoke: async (cmd, { args } = {}) => {
      calls.push({ cmd, args });
      if (cmd === 'get_device_signer_info') return { algorithm: 'host-ed25519-v1', ...DEVICE };
      if (cmd === 'sign_integrity_payload') {
        return {
          algorithm: 'host-ed25519-v1', payloadSha256: nodeSha(args.payload),
          signature: signatureOf(args.payload, identity.signerPublicKey), ...identity,
        };
      }
      if (cmd === 'verify_integrity_payload') {
        if (verify) return verify(args);
        const fp = `fp-${args.signerPublicKey.replace(/^pk-/, '')}`;
        if (args.signerFingerprint && args.signerFingerprint !== fp) {
          return { valid: false, code: 'fingerprint-mismatch', message: '서명 공개키의 지문이 저장된 지문과 일치하지 않아요.', signerFingerprint: fp };
        }
        const ok = args.signature === signatureOf(args.payload, args.signerPublicKey);
        return ok
          ? { valid: true, code: 'ok', message: 'Host Ed25519 서명이 확인됐어요.', signerFingerprint: fp }
          : { valid: false, code: 'signature-invalid', message: '서명값이 현재 payload와 맞지 않아요.', signerFingerprint: fp };
      }
      throw new Error(`unexpected ${cmd}`);
    },
  });
  return Object.assign(page, { calls });
}

const legacyRecord = {
  id: 'REC_old', ts: '2025-03-02T01:00:00.000Z', storeType: '관찰기록', lv: 'LV3',
  actor: { type: '학부모', name: '3번 모' }, place: '연구실', summary: '교무실로 찾아와 항의',
};

let host;
let sealed;
beforeAll(async () => {
  host = await hostPage();
  await host.refreshSignerIdentity();
  sealed = await host.createSealedRecord({ ...legacyRecord, id: 'REC_signed', summary: '서명된 기록' });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// A v3 file as the page writes it, parsed back from its text.
async function writtenBackup(page, state) {
  return JSON.parse(page.backupFileText(await page.buildBackup(state)));
}

const someState = () => ({
  v: 10, tab: 'records', selectedCaseId: null, records: [sealed, legacyRecord],
  cases: { CASE_a: { id: 'CASE_a', title: '민원', actors: [{ type: '학부모', name: '3번 모' }], recordIds: ['REC_signed'] } },
});

describe('backup file', () => {
  test('proposed file names', () => {
    for (const [iso, name] of [
      ['2026-03-18T09:30:05.123Z', 'hearthlog_backup_2026-03-18_09-30-05-123.json'],
      ['1999-12-31T23:59:59.000Z', 'hearthlog_backup_1999-12-31_23-59-59-000.json'],
    ]) expect(host.backupFileName(iso)).toBe(name);
  });

  test('the file text, byte for byte: two-blank indent, the Parts\' member orders, canonical strings and numbers, no final line feed', async () => {
    const page = await loadPage({ extra: BACKUP_MODULES });
    vi.useFakeTimers({ now: new Date('2026-03-18T09:30:05.123Z'), toFake: ['Date'] });
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    const state = {
      v: 7, tab: 'cases', selectedCaseId: 'CASE_1', extra: 'dropped',
      records: [{
        id: 'REC_1', ts: '2026-03-18T00:30:00.000Z', storeType: '통화녹취', lv: 'LV3',
        actor: { type: '학부모', name: ' 김 "민원" ' }, related: [{ type: '관리자', name: '교감' }, { type: '학생', name: ' ' }],
        place: '교실', summary: '첫 줄\n둘째 줄\t탭 \\ / \u0001 \ud800 끝',
      }],
      cases: {
        CASE_1: {
          id: 'CASE_1', title: ' 사건 ', actors: [{ type: '학부모', name: '김' }], status: '완료',
          createdAt: '2026-03-18T01:00:00.000Z', steps: [], advisors: [], recordIds: ['REC_1'],
          scoreByRecordId: { REC_1: 0.1 + 0.2, big: 1e21, tiny: 1e-7, neg: -0 }, componentsByRecordId: {}, maxResults: 80, mode: 'smart',
        },
      },
    };
    const text = page.backupFileText(await page.buildBackup(state));
    expect(text).toBe(fixture('backup_small.json'));
    // The manifest's hash covers the canonical JSON of the state, not the text.
    const parsed = JSON.parse(text);
    expect(parsed.manifest.stateHash).toBe(nodeSha(page.canonicalJson(parsed.state)));
  });

  test('inside the host the manifest carries the device signature over the canonical state', async () => {
    const backup = await host.buildBackup(someState());
    const call = host.calls.filter((c) => c.cmd === 'sign_integrity_payload').at(-1);
    expect(call.args).toEqual({ payload: host.canonicalJson(backup.state), label: 'backup-state' });
    expect(Object.keys(backup)).toEqual(['schema', 'exportedAt', 'note', 'state', 'manifest']);
    expect(backup.manifest).toEqual({
      algorithm: 'host-ed25519-v1', stateHash: nodeSha(call.args.payload),
      signature: signatureOf(call.args.payload, 'pk-device'), ...DEVICE,
    });
    expect(backup.exportedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  test('a rejected signing call rejects the build', async () => {
    const failing = await loadPage({ extra: BACKUP_MODULES, invoke: async () => { throw 'integrity sign failed: key'; } });
    await expect(failing.buildBackup(someState())).rejects.toBe('integrity sign failed: key');
  });

  test('values JSON cannot carry are settled before signing, so the page\'s own file always passes the check', async () => {
    const state = someState();
    state.cases.CASE_a.maxResults = Number.NaN;
    state.cases.CASE_a.scoreByRecordId = { REC_signed: Infinity, gone: undefined };
    state.tab = 'home';
    const file = await writtenBackup(host, state);
    expect(file.state.cases.CASE_a.maxResults).toBeUndefined();
    const check = await host.checkBackup(file);
    expect(check).toMatchObject({ ok: true, code: 'ok', signed: true, legacy: false });
  });
});

describe('checkBackup', () => {
  test('a file the page wrote passes, and its state comes back as the same canonical state', async () => {
    const state = someState();
    const file = await writtenBackup(host, state);
    const check = await host.checkBackup(file);
    expect(check).toEqual({
      ok: true, state: check.state, signed: true, legacy: false, code: 'ok',
      message: 'Host Ed25519 서명이 확인됐어요.', signerFingerprint: 'fp-device',
    });
    expect(Object.keys(check)).toEqual(['ok', 'state', 'signed', 'legacy', 'code', 'message', 'signerFingerprint']);
    expect(host.canonicalJson(check.state)).toBe(host.canonicalJson(file.state));
    expect(check.state.records.map((r) => r.id)).toEqual(['REC_signed', 'REC_old']);
    const last = host.calls.at(-1);
    expect(last).toEqual({
      cmd: 'verify_integrity_payload',
      args: { payload: host.canonicalJson(file.state), signature: file.manifest.signature, signerPublicKey: 'pk-device', signerFingerprint: 'fp-device' },
    });
  });

  const v3Cases = [
    ['no signature', (f) => { delete f.manifest.signature; }, 'backup-signature-missing', '백업 서명 정보가 비어 있어요.'],
    ['an empty public key', (f) => { f.manifest.signerPublicKey = ''; }, 'backup-signature-missing', '백업 서명 정보가 비어 있어요.'],
    ['no manifest', (f) => { delete f.manifest; }, 'backup-signature-missing', '백업 서명 정보가 비어 있어요.'],
    ['a manifest that is no object', (f) => { f.manifest = 'signed'; }, 'backup-signature-missing', '백업 서명 정보가 비어 있어요.'],
    ['one changed character in a record', (f) => { f.state.records[1].integrity.revisions[0].summarySnapshot += '!'; }, 'backup-hash-mismatch',
      '백업 본문이 서명 당시 state와 달라요. 위변조 가능성이 있어요.'],
    ['a case added', (f) => { f.state.cases.CASE_b = { title: '끼워넣음' }; }, 'backup-hash-mismatch',
      '백업 본문이 서명 당시 state와 달라요. 위변조 가능성이 있어요.'],
    ['no state', (f) => { delete f.state; }, 'backup-hash-mismatch', '백업 본문이 서명 당시 state와 달라요. 위변조 가능성이 있어요.'],
    ['the signature and hash re-made for a changed state', (f) => {
      f.state.records.pop();
      f.manifest.stateHash = nodeSha(host.canonicalJson(host.normalizeState(f.state)));
    }, 'signature-invalid', '서명값이 현재 payload와 맞지 않아요.'],
    ['another device\'s public key with the device fingerprint', (f) => { f.manifest.signerPublicKey = 'pk-other'; },
      'fingerprint-mismatch', '서명 공개키의 지문이 저장된 지문과 일치하지 않아요.'],
  ];
  test.each(v3Cases)('a v3 file with %s is refused', async (_what, change, code, message) => {
    const file = await writtenBackup(host, someState());
    change(file);
    const check = await host.checkBackup(file);
    expect(check).toMatchObject({ ok: false, signed: true, legacy: false, code, message });
    expect(check.state.v).toBe(10);
  });

  test('a changed visible member alone is overwritten by the sealed chain: the check passes with the sealed text', async () => {
    const file = await writtenBackup(host, someState());
    file.state.records[1].summary = '바뀐 요약';
    const check = await host.checkBackup(file);
    expect(check).toMatchObject({ ok: true, code: 'ok' });
    expect(check.state.records[1].summary).toBe(legacyRecord.summary);
  });

  test('a v3 file hostile in every member is refused and its texts stay texts', async () => {
    const evil = '<img src=x onerror="window.__pwned=1">';
    const file = await writtenBackup(host, someState());
    file.state.records[0].summary = evil;
    file.state.cases.CASE_a.title = evil;
    file.manifest = { stateHash: evil, signature: evil, signerPublicKey: evil, signerFingerprint: evil };
    const check = await host.checkBackup(file);
    expect(check).toMatchObject({ ok: false, code: 'backup-hash-mismatch', signerFingerprint: evil });
    expect(check.state.cases.CASE_a.title).toBe(evil);
  });

  test('another device\'s backup verifies: its signature is sound, only the signer differs', async () => {
    const other = await hostPage({ identity: { signerFingerprint: 'fp-other', signerPublicKey: 'pk-other' } });
    const file = await writtenBackup(other, someState());
    host.activate();
    const check = await host.checkBackup(file);
    expect(check).toMatchObject({ ok: true, code: 'ok', signerFingerprint: 'fp-other' });
  });

  test('the verifier\'s answer decides; missing members take the defaults, a missing fingerprint the verifier\'s', async () => {
    const answers = [
      [{ valid: true }, { ok: true, code: 'ok', message: '백업 서명이 확인됐어요.' }],
      [{ valid: false }, { ok: false, code: 'backup-signature-invalid', message: '백업 서명 검증에 실패했어요.' }],
      [{ valid: 'true', code: '', message: '' }, { ok: false, code: 'backup-signature-invalid' }],
      [null, { ok: false, code: 'backup-signature-invalid' }],
      [{ valid: true, signerFingerprint: 'fp-from-verifier' }, { ok: true, signerFingerprint: 'fp-from-verifier' }],
    ];
    const file = await writtenBackup(host, someState());
    delete file.manifest.signerFingerprint;
    for (const [answer, expected] of answers) {
      const page = await hostPage({ verify: () => answer });
      expect(await page.checkBackup(clone(file))).toMatchObject(expected);
    }
  });

  // The native verifier's refusals of what it cannot decode name the damaged
  // part; any other rejection stays unnamed (the generic failure notice).
  test.each([
    ['signature decode failed: Invalid symbol', 'backup-signature-damaged', '백업의 서명값이 손상돼 읽을 수 없어요.'],
    [new Error('signature parse failed: signature error'), 'backup-signature-damaged', '백업의 서명값이 손상돼 읽을 수 없어요.'],
    ['public key decode failed: Invalid padding', 'backup-key-damaged', '백업의 서명 공개키가 손상돼 읽을 수 없어요.'],
    ['public key length is invalid', 'backup-key-damaged', '백업의 서명 공개키가 손상돼 읽을 수 없어요.'],
    ['public key parse failed: signature error: Cannot decompress Edwards point', 'backup-key-damaged',
      '백업의 서명 공개키가 손상돼 읽을 수 없어요.'],
  ])('a verifier that cannot decode (%s) gives a refused check that names the damaged part', async (thrown, code, message) => {
    const file = await writtenBackup(host, someState());
    const page = await hostPage({ verify: () => { throw thrown; } });
    const check = await page.checkBackup(clone(file));
    expect(check).toMatchObject({ ok: false, signed: true, legacy: false, code, message, signerFingerprint: 'fp-device' });
    expect(page.blockedNotice(check)).toBe(`복구 중단 · 서명 검증 실패 · ${message}`);
  });

  test.each([
    'native bridge is not available (verify_integrity_payload)',
    'Command verify_integrity_payload not found',
    'invalid args `args` for command `verify_integrity_payload`: missing field `payload`',
  ])('a verify call rejected otherwise (%s) makes the check reject', async (text) => {
    const file = await writtenBackup(host, someState());
    const page = await hostPage({ verify: () => { throw new Error(text); } });
    await expect(page.checkBackup(clone(file))).rejects.toThrow(text);
  });

  test('the notice of a blocked restore carries the check\'s reason', () => {
    expect([
      { code: 'backup-hash-mismatch', message: '백업 본문이 서명 당시 state와 달라요. 위변조 가능성이 있어요.' },
      { code: 'backup-signature-missing', message: '백업 서명 정보가 비어 있어요.' },
      { code: 'fingerprint-mismatch', message: '서명 공개키의 지문이 저장된 지문과 일치하지 않아요.' },
      { code: 'shell-unavailable', message: 'Host 검증기를 사용할 수 없어요.' },
      { code: 'backup-signature-invalid', message: '  ' },
    ].map((c) => host.blockedNotice(c))).toEqual([
      '복구 중단 · 서명 검증 실패 · 백업 본문이 서명 당시 state와 달라요. 위변조 가능성이 있어요.',
      '복구 중단 · 서명 검증 실패 · 백업 서명 정보가 비어 있어요.',
      '복구 중단 · 서명 검증 실패 · 서명 공개키의 지문이 저장된 지문과 일치하지 않아요.',
      '복구 중단 · 서명 검증 실패 · Host 검증기를 사용할 수 없어요.',
      '복구 중단 · 서명 검증 실패',
    ]);
  });

  test('outside the desktop host a v3 file cannot be verified', async () => {
    const file = await writtenBackup(host, someState());
    const plain = await loadPage({ extra: BACKUP_MODULES });
    expect(await plain.checkBackup(file)).toMatchObject({
      ok: false, signed: true, code: 'shell-unavailable', message: 'Host 검증기를 사용할 수 없어요.', signerFingerprint: 'fp-device',
    });
  });

  const legacyCases = [
    ['a bare state', { v: 7, records: [legacyRecord], cases: [{ id: 'C1', title: '옛 사건', status: '완료' }] }, 1, 1],
    ['an object with only a state member', { state: { records: [legacyRecord, { ...legacyRecord, id: 'REC_b' }] } }, 2, 0],
    ['a state with no records but a case', { cases: { C1: { title: '사건' } } }, 0, 1],
    ['an older schema', { schema: 'hearthlog-backup/v2', state: { records: [legacyRecord] } }, 1, 0],
    ['records kept as a map by id', { records: { REC_old: legacyRecord, REC_b: { ...legacyRecord, id: 'REC_b' } } }, 2, 0],
    ['a state whose records are a map', { exportedAt: 'x', state: { records: { a: legacyRecord } } }, 1, 0],
  ];
  test.each(legacyCases)('%s restores as a legacy backup', async (_what, value, records, cases) => {
    const check = await host.checkBackup(clone(value));
    expect(check).toMatchObject({
      ok: true, signed: false, legacy: true, code: 'legacy-backup', message: '서명 없는 레거시 백업으로 복구합니다.', signerFingerprint: '',
    });
    expect(check.state.records).toHaveLength(records);
    expect(Object.keys(check.state.cases)).toHaveLength(cases);
    for (const r of check.state.records) {
      expect(r.integrity.revisions.map((x) => x.action)).toEqual(['legacy-import']);
    }
  });

  // Files that restoring must not take: each would replace every record and
  // case by nothing, or store what a later backup could not write.
  const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth);
  const refusedFiles = [
    ['an empty object', '{}', 'backup-not-state'],
    ['an empty list', '[]', 'backup-not-state'],
    ['another program\'s settings', '{"name":"x","version":"1.0.0"}', 'backup-not-state'],
    ['a list of records', () => JSON.stringify([legacyRecord, { ...legacyRecord, id: 'REC_b' }]), 'backup-not-state'],
    ['one copied record', () => JSON.stringify(legacyRecord), 'backup-not-state'],
    ['a state member that is a list', '{"state":[1,2]}', 'backup-not-state'],
    ['a newer schema', '{"schema":"hearthlog-backup/v4","state":{"records":[]}}', 'backup-schema-unknown'],
    ['a schema of no version', '{"schema":"hearthlog-backup/next","records":[]}', 'backup-schema-unknown'],
    ['100,000 levels of lists', () => nested(100000), 'backup-too-deep'],
    ['a case value nested 10,000 deep', () => `{"cases":{"C1":{"title":"t","scoreByRecordId":${'{"a":'.repeat(10000)}1${'}'.repeat(10000)}}}}`,
      'backup-too-deep'],
    ['two records of one id', () => JSON.stringify({ records: [legacyRecord, { ...legacyRecord, summary: '다른 기록' }] }),
      'backup-duplicate-id'],
  ];
  test.each(refusedFiles)('%s is refused', async (_what, text, code) => {
    const check = await host.checkBackupText(typeof text === 'function' ? text() : text);
    expect(check).toMatchObject({ ok: false, legacy: false, code, state: null });
    const notice = code === 'backup-duplicate-id' ? host.duplicateIdNotice(legacyRecord.id) : host.REFUSAL_NOTICES[code];
    expect(check.refused).toBe(notice);
  });

  test('a signed file with two records of one id is refused and names the id', async () => {
    const file = await writtenBackup(host, someState());
    file.state.records.push(clone(file.state.records[0]));
    const check = await host.checkBackupText(JSON.stringify(file));
    expect(check).toMatchObject({ ok: false, code: 'backup-duplicate-id' });
    expect(check.refused).toBe(`복구 중단 · 같은 기록 ID가 두 번 들어 있어요 (${file.state.records[0].id})`);
  });

  test('the nesting depth is read from the text: brackets inside strings do not count', () => {
    expect(host.jsonNestingDepth('{"a":"[[[[{{{{\\"","b":[[1]]}')).toBe(3);
    expect(host.jsonNestingDepth('"\\"[["')).toBe(0);
    expect(host.jsonNestingDepth(nested(host.MAX_BACKUP_DEPTH))).toBe(host.MAX_BACKUP_DEPTH);
  });

  test('text that is no JSON object or list gives no check', async () => {
    for (const text of ['', 'not json', '7', '"text"', 'null']) expect(await host.checkBackupText(text)).toBeNull();
  });

  test('the sample pack restores as a legacy backup with every record and case', async () => {
    const check = await host.checkBackup(samplePack());
    expect(check).toMatchObject({ ok: true, legacy: true, code: 'legacy-backup' });
    expect(check.state.records).toHaveLength(55);
    expect(Object.keys(check.state.cases)).toHaveLength(6);
    expect(Object.values(check.state.cases).every((c) => c.status !== '완료')).toBe(true);
    expect(await host.restoreCounts(check.state)).toEqual({ verified: 0, unsigned: 55, foreign: 0, warnings: 0 });
  });
});

describe('restore counts', () => {
  test('verified, unsigned, foreign and faulty records; a failed signature check counts as a warning', async () => {
    const reverified = await host.reverifyState({ records: [sealed, legacyRecord] });
    const [mine, old] = reverified.records;
    const foreign = clone(mine);
    foreign.integrity.revisions[0].signerFingerprint = 'fp-other';
    foreign.integrity.signerFingerprint = 'fp-other';
    foreign.integrity.crypto.signerFingerprint = 'fp-other';
    const failed = clone(mine);
    failed.integrity.crypto = { ...failed.integrity.crypto, valid: false, code: 'signature-invalid' };
    const broken = clone(old);
    broken.integrity.revisions[0].summarySnapshot = '바꿈';
    expect(await host.restoreCounts({ records: [mine, old, foreign, failed, broken] }))
      .toEqual({ verified: 1, unsigned: 1, foreign: 1, warnings: 2 });
    expect(host.restoreSummaryText(false, { verified: 1, unsigned: 2, foreign: 3, warnings: 4 }))
      .toBe('복구 완료 · 서명확인 · 검증 1 · 레거시 2 · 외부 3 · 경고 4');
    expect(host.restoreSummaryText(true, { verified: 0, unsigned: 0, foreign: 0, warnings: 0 }))
      .toBe('복구 완료 · 레거시 백업 · 검증 0 · 레거시 0 · 외부 0 · 경고 0');
    expect(host.restoreSummaryText(false, { verified: 1, unsigned: 0, foreign: 0, warnings: 0 }, 2))
      .toBe('복구 완료 · 서명확인 · 검증 1 · 레거시 0 · 외부 0 · 경고 0 · 복구하는 동안 봉인한 기록 2건도 복구한 데이터로 바뀌었어요(되돌리기로 돌아와요)');
  });
});

// The real device key through hearthlog-invoke (CTest sets HEARTHLOG_INVOKE).
const invokeBin = process.env.HEARTHLOG_INVOKE;
describe.skipIf(!invokeBin)('through the real bridge', () => {
  let home;
  let env;
  beforeAll(() => {
    home = mkdtempSync(join(tmpdir(), 'hearthlog-backup-'));
    env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'), TMPDIR: join(home, 'tmp') };
  });
  afterAll(() => { if (home) rmSync(home, { recursive: true, force: true }); });
  const invoke = async (cmd, args = {}) => {
    const run = spawnSync(invokeBin, [cmd, '-'], { input: JSON.stringify(args), env, encoding: 'utf8' });
    const answer = JSON.parse(run.stdout);
    if (run.status === 1) throw answer;
    return answer;
  };

  test('a backup signed by the device key passes; a changed signature does not', async () => {
    const page = await loadPage({ extra: BACKUP_MODULES, invoke });
    const record = await page.createSealedRecord({ ...legacyRecord, id: 'REC_real' });
    const file = await writtenBackup(page, { records: [record, legacyRecord] });
    expect(file.manifest.algorithm).toBe('host-ed25519-v1');
    expect(file.manifest.signature).toMatch(/^[A-Za-z0-9+/]{86}==$/);
    expect(await page.checkBackup(clone(file))).toMatchObject({ ok: true, code: 'ok', message: 'Host Ed25519 서명이 확인됐어요.' });
    const sig = file.manifest.signature;
    file.manifest.signature = (sig[0] === 'A' ? 'B' : 'A') + sig.slice(1);
    expect(await page.checkBackup(file)).toMatchObject({ ok: false, code: 'signature-invalid' });
  });
});

import { describe, expect, test, beforeEach } from 'vitest';
import { createHash } from 'node:crypto';
import { loadPage } from './support.js';

const nodeSha = (text) => createHash('sha256').update(Buffer.from(text, 'utf8')).digest('hex');

let p;
beforeEach(async () => {
  p = await loadPage();
});

describe('canonical JSON', () => {
  test.each([
    ['nested key order', { b: 1, a: [{ d: 2, c: 3 }] }, '{"a":[{"c":3,"d":2}],"b":1}'],
    ['integer-like keys first, numerically', { b: 1, 10: 'x', 2: 'y', '02': 'z', a: 0, 4294967295: 'big' },
      '{"2":"y","10":"x","02":"z","4294967295":"big","a":0,"b":1}'],
    ['UTF-16 code unit order', { '가': 1, 'Z': 2, 'a': 3, '😀': 4, '\uffff': 5 }, '{"Z":2,"a":3,"가":1,"😀":4,"\uffff":5}'],
    ['Korean and the solidus stand as they are', { t: '학부모 민원/녹취' }, '{"t":"학부모 민원/녹취"}'],
    ['escapes', { s: '"\\\b\t\n\f\r\u0001\u001f\u2028' }, '{"s":"\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\u2028"}'],
    ['unpaired surrogate', { s: 'a\ud800b' }, '{"s":"a\\ud800b"}'],
    ['absent members dropped, absent elements null', { a: undefined, b: [undefined, null] }, '{"b":[null,null]}'],
    ['holes in a list are null', [, 1, , ], '[null,1,null]'],
    ['literals', [true, false, null], '[true,false,null]'],
  ])('%s', (_, value, expected) => {
    expect(p.canonicalJson(value)).toBe(expected);
  });

  test.each([
    [0, '0'], [-0, '0'], [1.5, '1.5'], [0.1 + 0.2, '0.30000000000000004'], [1e21, '1e+21'], [1e20, '100000000000000000000'],
    [1e-7, '1e-7'], [0.000001, '0.000001'], [NaN, 'null'], [Infinity, 'null'], [-Infinity, 'null'], [-12, '-12'],
  ])('number %s', (n, expected) => {
    expect(p.canonicalJson(n)).toBe(expected);
  });

  test('SHA-256 of the UTF-8 bytes, sync and async agree', async () => {
    expect(p.sha256Hex('')).toBe('e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
    expect(p.sha256Hex(null)).toBe(p.sha256Hex(''));
    expect(p.sha256Hex('abc')).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    const korean = '{"summary":"야간 전화 폭언"}';
    expect(p.sha256Hex(korean)).toBe(nodeSha(korean));
    expect(await p.sha256HexAsync(korean)).toBe(nodeSha(korean));
  });
});

const baseRecord = {
  id: 'REC_1', ts: '2025-09-18T14:05:00.000Z', storeType: '통화녹취', lv: 'LV4',
  actor: { type: '학부모', name: '3번 모' }, related: [{ type: '관리자', name: '교감' }],
  place: '교외', summary: '야간 통화 폭언',
};

describe('sealing outside the desktop host', () => {
  test('create gives one unsigned revision and no crypto', async () => {
    const r = await p.createSealedRecord(baseRecord, { sealedAt: '2025-09-18T15:00:00.000Z' });
    const [rev] = r.integrity.revisions;
    expect(r.integrity.revisions).toHaveLength(1);
    expect(rev).toMatchObject({
      schema: 'hearthlog-record-revision/v10', recordId: 'REC_1', rev: 1, action: 'create', prevHash: '',
      signerLabel: '레거시 봉인', reason: '초기 기록 봉인', signatureAlgorithm: 'legacy-chain-v8', hashAlgorithm: 'sha256',
      sealedAt: '2025-09-18T15:00:00.000Z', eventAt: baseRecord.ts, summarySnapshot: '야간 통화 폭언',
    });
    expect(rev.signature).toBeUndefined();
    expect(rev.hash).toBe(rev.payloadHash);
    expect(rev.hash).toBe(nodeSha(p.canonicalJson(p.buildRevisionPayload(rev))));
    expect(r.integrity.crypto).toBeUndefined();
    expect(r.integrity).toMatchObject({ originalHash: rev.hash, currentHash: rev.hash, revisionCount: 1, legacyImported: false });
  });

  test('amending three revisions gives rev 4 chained to the current hash', async () => {
    let r = await p.createSealedRecord(baseRecord);
    r = await p.amendSealedRecord(r, { ...r, summary: '두 번째' });
    r = await p.amendSealedRecord(r, { ...r, summary: '세 번째' });
    const before = r.integrity.currentHash;
    const firstRevs = structuredClone(r.integrity.revisions);
    r = await p.amendSealedRecord(r, { ...r, summary: '네 번째', id: 'ignored' }, { reason: '오기 정정' });
    const revs = r.integrity.revisions;
    expect(revs.map((x) => x.rev)).toEqual([1, 2, 3, 4]);
    expect(revs[3]).toMatchObject({ action: 'amend', prevHash: before, reason: '오기 정정', recordId: 'REC_1' });
    expect(revs.slice(0, 3)).toEqual(firstRevs);
    expect(r).toMatchObject({ id: 'REC_1', summary: '네 번째' });
    expect(p.evaluateIntegrity(r)).toMatchObject({ valid: true, code: 'ok', verificationStatus: 'legacy', revisionCount: 4 });
  });

  test('signing and verifying fall back to local digests', async () => {
    expect(await p.signPayload('x')).toEqual({
      algorithm: 'legacy-chain-v8', payloadSha256: nodeSha('x'), signature: '', signerFingerprint: '', signerPublicKey: '',
    });
    expect(await p.verifyPayload('x', 's', 'k', 'f')).toMatchObject({
      valid: false, code: 'shell-unavailable', message: 'Host 검증기를 사용할 수 없어요.', signerFingerprint: 'f',
    });
  });
});

describe('sealing inside the desktop host', () => {
  const identity = { signerFingerprint: 'fp-device', signerPublicKey: 'pk-device' };
  const hostWith = (sign) => loadPage({
    invoke: async (cmd, { args } = {}) => {
      if (cmd === 'sign_integrity_payload') return sign(args);
      if (cmd === 'get_device_signer_info') return { algorithm: 'host-ed25519-v1', ...identity };
      throw new Error(`unexpected ${cmd}`);
    },
  });

  test('a signed revision carries the native signature and a seal-time check', async () => {
    const seen = [];
    p = await hostWith((args) => {
      seen.push(args);
      return { algorithm: 'host-ed25519-v1', payloadSha256: nodeSha(args.payload), signature: 'SIG==', ...identity };
    });
    const r = await p.createSealedRecord(baseRecord);
    const rev = r.integrity.revisions[0];
    expect(seen[0].label).toBe('record:REC_1:rev:1');
    expect(seen[0].payload).toBe(p.canonicalJson(p.buildRevisionPayload(rev)));
    expect(rev).toMatchObject({ signature: 'SIG==', signatureAlgorithm: 'host-ed25519-v1', signerLabel: '기기 봉인서명', ...identity });
    expect(r.integrity).toMatchObject({ signatureAlgorithm: 'host-ed25519-v1', ...identity });
    expect(r.integrity.crypto).toMatchObject({ valid: true, code: 'ok', message: 'Host Ed25519 서명이 저장 시점에 확인됐어요.', ...identity });
    expect(p.cachedSignerFingerprint()).toBe('fp-device');
    expect(p.evaluateIntegrity(r)).toMatchObject({ valid: true, trusted: true, verificationStatus: 'verified', signedOnThisDevice: true });
  });

  test('a native result without a signature gives an unsigned revision with the returned digest', async () => {
    p = await hostWith(() => ({ payloadSha256: 'ab'.repeat(32) }));
    const r = await p.createSealedRecord(baseRecord);
    const rev = r.integrity.revisions[0];
    expect(rev.hash).toBe('ab'.repeat(32));
    expect(rev.signature).toBeUndefined();
    expect(rev.signatureAlgorithm).toBe('legacy-chain-v8');
    expect(r.integrity.crypto).toBeUndefined();
    // the returned digest is not the payload's: evaluation says so
    expect(p.evaluateIntegrity(r)).toMatchObject({ valid: false, code: 'revision-hash' });
  });

  test('a rejected signing call rejects the creation', async () => {
    p = await hostWith(() => { throw 'device key load failed: denied'; });
    await expect(p.createSealedRecord(baseRecord)).rejects.toBe('device key load failed: denied');
  });

  test('an unsigned amendment on a signed chain drops the crypto check', async () => {
    let signing = true;
    p = await hostWith((args) => (signing
      ? { payloadSha256: nodeSha(args.payload), signature: 'SIG==', ...identity }
      : { payloadSha256: nodeSha(args.payload) }));
    let r = await p.createSealedRecord(baseRecord);
    signing = false;
    r = await p.amendSealedRecord(r, { ...r, summary: '정정본' });
    expect(r.integrity.crypto).toBeUndefined();
    expect(r.integrity.signerFingerprint).toBe('fp-device');
    expect(p.evaluateIntegrity(r)).toMatchObject({ valid: true, verificationStatus: 'pending', mixedChain: true });
  });

  test('refreshSignerIdentity caches the device signer; failures keep the cache', async () => {
    p = await hostWith(() => ({}));
    expect(await p.refreshSignerIdentity()).toEqual({ algorithm: 'host-ed25519-v1', ...identity });
    expect(p.storage.getItem('hearthlog_device_signer_public_key_v1')).toBe('pk-device');
    const storage = p.storage;
    p = await loadPage({ storage, invoke: async () => { throw 'no key'; } });
    expect(await p.refreshSignerIdentity()).toEqual({ algorithm: 'host-ed25519-v1', ...identity });
    storage.removeItem('hearthlog_device_signer_public_key_v1');
    expect(p.readSignerCache()).toBeNull();
    expect(p.cachedSignerFingerprint()).toBe('');
  });
});

describe('normalising stored chains', () => {
  test('a record without integrity gets a legacy import at its event time', () => {
    const r = p.normalizeRecordIntegrity({ ...baseRecord });
    expect(r.integrity.revisions[0]).toMatchObject({
      action: 'legacy-import', signerLabel: 'LEGACY IMPORT', sealedAt: baseRecord.ts,
      reason: 'v7/v8 기록을 레거시 봉인 이력으로 이관', legacyImported: true,
    });
    expect(p.normalizeRecordIntegrity({ ...baseRecord, integrity: { revisions: [] } }).integrity.revisions[0].action).toBe('legacy-import');
  });

  test('missing members are filled, stored hashes kept, ids follow the chain', async () => {
    const made = await p.createSealedRecord(baseRecord);
    const stored = made.integrity.revisions[0];
    const { hash, payloadHash, ...noHash } = stored;
    const r = p.normalizeChain({ ...made, id: 'REC_other', summary: 'edited view' }, {
      recordId: 'REC_1',
      revisions: [noHash, { summarySnapshot: '정정본', action: 'amend', hash: 'stale' }, 'junk'],
    });
    const revs = r.integrity.revisions;
    expect(r.id).toBe('REC_1');
    expect(revs.map((x) => x.recordId)).toEqual(['REC_1', 'REC_1', 'REC_1']);
    expect(revs[0].hash).toBe(hash);
    expect(revs[1]).toMatchObject({ rev: 2, revisionId: 'REV_2', reason: '정정 기록', prevHash: hash, hash: 'stale', summarySnapshot: '정정본' });
    expect(revs[2]).toMatchObject({ rev: 3, revisionId: 'REV_3', action: 'create', prevHash: 'stale', signerLabel: '기기 봉인서명' });
    expect(r.summary).toBe(revs[2].summarySnapshot);
    expect(p.evaluateIntegrity(r).code).toBe('revision-hash');
  });

  test('signature members are trimmed; an algorithm or key alone marks a revision as signed', () => {
    const r = p.normalizeChain({ id: 'a' }, {
      revisions: [{ signature: '  SIG  ', signerFingerprint: ' f ', signerPublicKey: '' }, { signerPublicKey: 'k' }, { signatureAlgorithm: 'x' }],
      crypto: { valid: 'yes', code: 5 },
    });
    const [a, b, c] = r.integrity.revisions;
    expect(a).toMatchObject({ signature: 'SIG', signerFingerprint: 'f', signatureAlgorithm: 'host-ed25519-v1' });
    expect('signerPublicKey' in a).toBe(false);
    expect(b.signatureAlgorithm).toBe('host-ed25519-v1');
    expect(c.signatureAlgorithm).toBe('legacy-chain-v8');
    expect(r.integrity.crypto).toEqual({
      valid: false, code: '5', message: '', verifiedAt: '', signerFingerprint: '', signerPublicKey: '', algorithm: 'legacy-chain-v8',
    });
  });

  test('normalising a normalised record changes nothing', async () => {
    let r = await p.createSealedRecord(baseRecord);
    r = await p.amendSealedRecord(r, { ...r, related: [] });
    const once = p.normalizeRecordIntegrity(JSON.parse(JSON.stringify(r)));
    expect(p.normalizeRecordIntegrity(once)).toEqual(once);
    expect(once).toEqual(JSON.parse(JSON.stringify(r)));
    expect(p.normalizeRecordIntegrity(r).integrity.revisions.length).toBe(2);
  });

  test('revisionPayloadForCheck rebuilds exactly the hashed payload', async () => {
    const r = await p.createSealedRecord({ ...baseRecord, related: [{ name: ' 교감 ' }, { name: '' }] });
    const rev = r.integrity.revisions[0];
    expect(p.hashPayload(p.revisionPayloadForCheck(rev))).toBe(rev.hash);
    expect(Object.keys(p.revisionPayloadForCheck({}))).toEqual(Object.keys(p.buildRevisionPayload({})));
  });
});

import { describe, expect, test, beforeAll } from 'vitest';
import { createHash } from 'node:crypto';
import { loadPage } from './support.js';

const nodeSha = (text) => createHash('sha256').update(Buffer.from(text, 'utf8')).digest('hex');
const clone = (v) => JSON.parse(JSON.stringify(v));

const DEVICE = { signerFingerprint: 'fp-device', signerPublicKey: 'pk-device' };
const OTHER = { signerFingerprint: 'fp-other', signerPublicKey: 'pk-other' };

const record = {
  id: 'REC_9', ts: '2025-10-10T12:00:00.000Z', storeType: '사진', lv: 'LV4', actor: { type: '학부모', name: '17번 부' },
  related: [{ type: '학생', name: '학생17' }], place: '온라인', summary: '맘카페 비방 게시글',
};

// Records sealed through a host double that signs with the given identity.
async function signedPage(identity = DEVICE, verify) {
  const verified = [];
  const page = await loadPage({
    invoke: async (cmd, { args } = {}) => {
      if (cmd === 'sign_integrity_payload') {
        return { algorithm: 'host-ed25519-v1', payloadSha256: nodeSha(args.payload), signature: `SIG(${nodeSha(args.payload).slice(0, 8)})`, ...identity };
      }
      if (cmd === 'get_device_signer_info') return { algorithm: 'host-ed25519-v1', ...DEVICE };
      if (cmd === 'verify_integrity_payload') {
        verified.push(args);
        if (verify) return verify(args);
        return { valid: true, code: 'ok', message: 'Host Ed25519 서명이 확인됐어요.', signerFingerprint: args.signerFingerprint };
      }
      throw new Error(cmd);
    },
  });
  return Object.assign(page, { verified });
}

let host;
let unsigned;
let signed;
beforeAll(async () => {
  host = await signedPage();
  await host.refreshSignerIdentity();
  signed = await host.createSealedRecord(record);
  const plain = await loadPage();
  unsigned = await plain.amendSealedRecord(await plain.createSealedRecord(record), { ...record, summary: '정정본' });
});

const withCheck = (r, crypto) => ({ ...r, integrity: { ...r.integrity, crypto } });
const rebuilt = (r) => ({ ...r, integrity: { ...r.integrity, rebuilt: true } });
const failedCheck = (code, message) => ({ valid: false, code, message, verifiedAt: 't', ...DEVICE, algorithm: 'host-ed25519-v1' });

describe('evaluateIntegrity verdicts', () => {
  test('no integrity and an empty chain', () => {
    expect(host.evaluateIntegrity({ ...record })).toEqual({
      valid: false, trusted: false, verificationStatus: 'missing', code: 'unsigned', message: '봉인 정보가 없어요.',
      originalHash: '', currentHash: '', revisionCount: 0, legacyImported: false, signatureAlgorithm: 'legacy-chain-v8',
      signerFingerprint: '', signedOnThisDevice: false, hasLegacyRevisions: true, hasSignedRevisions: false, mixedChain: false,
    });
    expect(host.evaluateIntegrity({ integrity: { revisions: 'x' } })).toMatchObject({ code: 'empty', message: '리비전이 비어 있어요.', verificationStatus: 'missing' });
    for (const v of [null, 5, 'x', []]) expect(host.evaluateIntegrity(v).code).toBe('unsigned');
  });

  test('an intact unsigned chain is legacy', () => {
    expect(host.evaluateIntegrity(unsigned)).toMatchObject({
      valid: true, trusted: false, verificationStatus: 'legacy', code: 'ok', message: '서명 없는 레거시 해시봉인 기록이에요.',
      revisionCount: 2, hasLegacyRevisions: true, hasSignedRevisions: false,
    });
  });

  test('a signed chain sealed on this device is verified and trusted', () => {
    expect(host.evaluateIntegrity(signed)).toMatchObject({
      valid: true, trusted: true, verificationStatus: 'verified', code: 'ok', signedOnThisDevice: true,
      message: 'Host Ed25519 기기서명과 리비전 체인이 확인됐어요.', signatureAlgorithm: 'host-ed25519-v1', ...DEVICE,
    });
  });

  const tamper = [
    ['edited payload', 'revision-hash', (r) => { r.integrity.revisions[0].summarySnapshot = '바뀐 내용'; }],
    ['edited hash', 'revision-hash', (r) => { r.integrity.revisions[0].hash = 'f'.repeat(64); }],
    ['edited envelope hash', 'revision-hash', (r) => { r.integrity.currentHash = 'f'.repeat(64); }],
    ['broken link', 'chain', (r) => { r.integrity.revisions[1].prevHash = '0'.repeat(64); }],
    ['broken link then edited payload', 'chain', (r) => { r.integrity.revisions[1].prevHash = ''; r.integrity.revisions[1].summarySnapshot = 'x'; }],
    ['reordered revisions', 'chain', (r) => { r.integrity.revisions.reverse(); }],
    ['visible summary differs', 'current-mismatch', (r) => { r.summary = '메모리에서 바뀜'; }],
    ['visible level differs', 'current-mismatch', (r) => { r.lv = 'LV5'; }],
  ];
  test.each(tamper)('%s fails with %s', (_, code, change) => {
    const r = clone(unsigned);
    change(r);
    expect(host.evaluateIntegrity(r)).toMatchObject({
      valid: false, trusted: false, verificationStatus: 'invalid', code, message: '기록의 봉인 정보가 현재 데이터와 맞지 않아요.',
    });
  });

  test('related parties and the id are not compared', () => {
    expect(host.evaluateIntegrity({ ...clone(unsigned), related: [{ type: '학생', name: '다른 학생' }] }).code).toBe('ok');
  });

  test('a signed revision without a public key is missing its signature', () => {
    const r = clone(signed);
    delete r.integrity.revisions[0].signerPublicKey;
    expect(host.evaluateIntegrity(r)).toMatchObject({
      valid: false, verificationStatus: 'missing', code: 'signature-missing', message: '기록의 봉인 정보가 현재 데이터와 맞지 않아요.',
    });
  });

  test('a mixed chain with a valid check is verified but not trusted', async () => {
    const plain = await loadPage();
    const legacy = await plain.createSealedRecord(record);
    const mixed = await host.amendSealedRecord(legacy, { ...legacy, summary: '정정' });
    expect(host.evaluateIntegrity(mixed)).toMatchObject({
      valid: true, trusted: false, verificationStatus: 'verified', mixedChain: true, hasLegacyRevisions: true, hasSignedRevisions: true,
      message: '레거시 해시봉인 위에 새 기기서명이 이어진 혼합 봉인 기록이에요.', signedOnThisDevice: false,
    });
  });

  test('a foreign signer is foreign against the cached device, verified without a cache', async () => {
    const other = await signedPage(OTHER);
    const theirs = await other.createSealedRecord(record); // caches the other key on that page
    expect(host.evaluateIntegrity(theirs)).toMatchObject({
      valid: true, trusted: false, verificationStatus: 'foreign', code: 'ok',
      message: '다른 기기에서 서명된 기록이에요. 체인은 맞지만 이 기기 키와는 달라요.',
    });
    const blank = await loadPage();
    expect(blank.evaluateIntegrity(theirs)).toMatchObject({ verificationStatus: 'verified', trusted: true, signedOnThisDevice: false });
  });

  test.each([
    ['no stored check', undefined, 'pending', 'Host 서명 검증 캐시가 아직 갱신되지 않았어요.'],
    ['fingerprint mismatch', failedCheck('fingerprint-mismatch', '서명 공개키의 지문이 저장된 지문과 일치하지 않아요.'), 'invalid',
      '서명 공개키의 지문이 저장된 지문과 일치하지 않아요.'],
    ['invalid without a message', failedCheck('signature-invalid', ''), 'invalid', '기록의 봉인 정보를 점검해 주세요.'],
    ['shell unavailable', failedCheck('shell-unavailable', 'Host 검증기를 사용할 수 없어요.'), 'invalid', 'Host 검증기를 사용할 수 없어요.'],
    ['signer key missing', failedCheck('signer-key-missing', 'x'), 'missing', '서명 메타데이터가 일부 비어 있어요.'],
    ['failed legacy check', failedCheck('legacy', 'x'), 'legacy', '서명 없는 레거시 해시봉인 기록이에요.'],
  ])('stored check: %s', (_, crypto, status, message) => {
    const r = withCheck(signed, crypto);
    const ev = host.evaluateIntegrity(r);
    expect(ev).toMatchObject({ valid: true, code: 'ok', verificationStatus: status, message, trusted: false });
  });
});

describe('a chain that loading made anew', () => {
  test.each([
    ['unsigned', () => unsigned],
    ['signed with a valid check', () => signed],
  ])('%s holds together but needs a check', (_, make) => {
    expect(host.evaluateIntegrity(rebuilt(make()))).toMatchObject({
      valid: true, trusted: false, code: 'ok', verificationStatus: 'invalid', message: '기록의 봉인 정보를 점검해 주세요.',
    });
  });

  test('a fault in it is told as a fault, and a mark that is not true counts for nothing', () => {
    const broken = clone(rebuilt(unsigned));
    broken.integrity.revisions[0].summarySnapshot = 'x';
    expect(host.evaluateIntegrity(broken)).toMatchObject({
      valid: false, code: 'revision-hash', verificationStatus: 'invalid', message: '기록의 봉인 정보가 현재 데이터와 맞지 않아요.',
    });
    for (const mark of ['true', 1, false]) {
      const r = { ...unsigned, integrity: { ...unsigned.integrity, rebuilt: mark } };
      expect(host.evaluateIntegrity(r)).toEqual(host.evaluateIntegrity(unsigned));
    }
  });
});

describe('what the views may call intact', () => {
  test.each([
    ['verified', () => signed, true, 'verified'],
    ['legacy', () => unsigned, true, 'unsigned'],
    ['failed signature check', () => withCheck(signed, failedCheck('fingerprint-mismatch', 'm')), false, 'warnings'],
    ['signer key missing', () => withCheck(signed, failedCheck('signer-key-missing', 'm')), false, 'warnings'],
    ['edited revision', () => { const r = clone(unsigned); r.integrity.revisions[1].summarySnapshot = 'x'; return r; }, false, 'warnings'],
    ['rebuilt on loading', () => rebuilt(unsigned), false, 'warnings'],
    ['rebuilt on loading, then signed and verified', () => rebuilt(signed), false, 'warnings'],
  ])('%s', (_, make, intact, kind) => {
    const r = make();
    const ev = host.evaluateIntegrity(r);
    expect(host.sealIntact(ev)).toBe(intact);
    expect(host.restoreCountKind(ev)).toBe(kind);
    expect(host.sealMetaBlock(r)).toContain(intact ? '· 무결성 확인' : '· 검증 필요');
  });

  test('a foreign record counts as foreign', async () => {
    const other = await signedPage(OTHER);
    expect(host.restoreCountKind(host.evaluateIntegrity(await other.createSealedRecord(record)))).toBe('foreign');
  });
});

describe('re-verification', () => {
  test('verifies the newest signed revision, even under an unsigned amendment', async () => {
    let signing = true;
    const page = await loadPage({
      invoke: async (cmd, { args } = {}) => {
        if (cmd === 'sign_integrity_payload') {
          return signing ? { payloadSha256: nodeSha(args.payload), signature: 'S1', ...DEVICE } : { payloadSha256: nodeSha(args.payload) };
        }
        if (cmd === 'verify_integrity_payload') { page.calls.push(args); return { valid: true, code: 'ok', message: 'Host Ed25519 서명이 확인됐어요.', signerFingerprint: DEVICE.signerFingerprint }; }
        return DEVICE;
      },
    });
    page.calls = [];
    const first = await page.createSealedRecord(record);
    signing = false;
    const amended = await page.amendSealedRecord(first, { ...first, summary: '정정' });
    const r = await page.reverifyRecord(amended);
    expect(page.calls).toHaveLength(1);
    expect(page.calls[0]).toEqual({
      payload: page.canonicalJson(page.revisionPayloadForCheck(first.integrity.revisions[0])),
      signature: 'S1', signerPublicKey: 'pk-device', signerFingerprint: 'fp-device',
    });
    expect(r.integrity.crypto).toMatchObject({ valid: true, code: 'ok', message: 'Host Ed25519 서명이 확인됐어요.', algorithm: 'host-ed25519-v1', ...DEVICE });
    expect(r.integrity.revisions).toEqual(amended.integrity.revisions);
    expect(page.evaluateIntegrity(r)).toMatchObject({ verificationStatus: 'verified', mixedChain: true, trusted: false });
  });

  test('an unsigned chain gets the legacy check without a native call', async () => {
    const r = await host.reverifyRecord(unsigned);
    expect(r.integrity.crypto).toMatchObject({ valid: true, code: 'legacy', message: '서명 없는 레거시 봉인 기록이에요.', signerFingerprint: '', algorithm: 'legacy-chain-v8' });
    expect('signerPublicKey' in r.integrity.crypto).toBe(false);
    expect(host.normalizeRecordIntegrity(r).integrity.crypto.signerPublicKey).toBe('');
  });

  test('a failed or rejected verification marks only that record', async () => {
    const answers = [
      () => ({ valid: false, code: 'signature-invalid', message: '서명값이 현재 payload와 맞지 않아요.', signerFingerprint: 'fp-device' }),
      () => { throw 'signature decode failed: bad'; },
      () => { throw new Error(''); },
      () => ({}),
      () => ({ valid: true, code: 'ok', message: 'Host Ed25519 서명이 확인됐어요.', signerFingerprint: 'fp-device' }),
    ];
    let i = 0;
    const page = await signedPage(DEVICE, () => answers[i++]());
    const rec = await page.createSealedRecord(record);
    const state = await page.reverifyState({ records: [rec, rec, rec, rec, rec, unsigned] });
    const checks = state.records.map((r) => r.integrity.crypto);
    expect(checks[0]).toMatchObject({ valid: false, code: 'signature-invalid', message: '서명값이 현재 payload와 맞지 않아요.' });
    expect(checks[1]).toMatchObject({ valid: false, code: 'verify-error', message: 'signature decode failed: bad', ...DEVICE });
    expect(checks[2]).toMatchObject({ code: 'verify-error', message: 'Host 서명 검증 중 오류가 발생했어요.' });
    expect(checks[3]).toMatchObject({ valid: false, code: 'signature-invalid', message: 'Host 서명 검증에 실패했어요.', signerFingerprint: 'fp-device' });
    expect(checks[4]).toMatchObject({ valid: true, code: 'ok' });
    expect(checks[5].code).toBe('legacy');
    expect(state.records.map((r) => page.evaluateIntegrity(r).verificationStatus))
      .toEqual(['invalid', 'invalid', 'invalid', 'invalid', 'verified', 'legacy']);
  });

  test('every check keeps its members in the stored order', async () => {
    const page = await signedPage(DEVICE, () => { throw new Error('down'); });
    const rec = await page.createSealedRecord(record);
    const failed = await page.reverifyRecord(rec);
    const checks = [signed.integrity.crypto, (await host.reverifyRecord(signed)).integrity.crypto, failed.integrity.crypto,
      page.normalizeRecordIntegrity(failed).integrity.crypto];
    const order = ['valid', 'code', 'message', 'verifiedAt', 'signerFingerprint', 'signerPublicKey', 'algorithm'];
    for (const c of checks) expect(Object.keys(c)).toEqual(order);
    expect(Object.keys((await host.reverifyRecord(unsigned)).integrity.crypto)).toEqual(order.filter((k) => k !== 'signerPublicKey'));
  });

  test('the verify calls go to the bridge in list order, a bounded number ahead, each record taking its own answer', async () => {
    // A bridge double like the real one: one call at a time, in the order the
    // calls came, each answered after the one before.
    const queue = [];
    let running = false;
    let outstanding = 0;
    let most = 0;
    let answered = 0;
    const order = [];
    const runNext = () => {
      if (running || !queue.length) return;
      running = true;
      const { args, resolve } = queue.shift();
      order.push(JSON.parse(args.payload).summarySnapshot);
      setTimeout(() => {
        running = false;
        outstanding -= 1;
        answered += 1;
        resolve({ valid: true, signerFingerprint: `fp-${answered}` });
        runNext();
      }, 0);
    };
    const page = await signedPage(DEVICE, (args) => new Promise((resolve) => {
      outstanding += 1;
      most = Math.max(most, outstanding);
      queue.push({ args, resolve });
      runNext();
    }));
    const recs = [];
    for (let i = 0; i < 300; i += 1) recs.push(await page.createSealedRecord({ ...record, summary: `기록 ${i}` }));
    const list = [...recs.slice(0, 40), unsigned, ...recs.slice(40)];
    const state = await page.reverifyState({ state: { tab: 'cases', records: list } });
    expect(order).toEqual(recs.map((_, i) => `기록 ${i}`));
    // Many calls on their way, so that the host's threads keep busy, but a bounded number.
    expect(most).toBe(256);
    expect(state).toMatchObject({ v: 10, tab: 'cases' });
    expect(state.records.map((r) => r.summary)).toEqual(list.map((r) => r.summary));
    expect(state.records.map((r) => r.integrity.crypto.signerFingerprint))
      .toEqual([...recs.slice(0, 40).map((_, i) => `fp-${i + 1}`), '', ...recs.slice(40).map((_, i) => `fp-${i + 41}`)]);
    expect(state.records[0].integrity.crypto).toMatchObject({ valid: true, code: 'ok', message: 'Host 서명 검증을 통과했어요.' });
    expect(state.records[40].integrity.crypto.code).toBe('legacy');
  });

  test('a re-verified state holds each record as rebuilt in full around its new check', async () => {
    const page = await signedPage();
    const first = await page.createSealedRecord(record);
    const amended = await page.amendSealedRecord(first, { ...first, summary: '정정' });
    const tampered = clone(first);
    tampered.integrity.revisions[0].summarySnapshot = '바뀐 내용';
    const odd = { ...clone(first), note: { kept: [1, 2] }, integrity: { ...clone(first.integrity), crypto: undefined } };
    Object.defineProperty(odd, '__proto__', { value: 'own', enumerable: true, configurable: true, writable: true });
    const legacy = { id: 'REC_OLD', ts: '2024-01-01T00:00:00.000Z', summary: '이관 전 기록', actor: { type: 7, name: ' x ' } };
    const input = { records: [first, amended, tampered, odd, unsigned, legacy] };

    const normalized = page.normalizeState(clone(input));
    const loaded = await page.reverifyNormalizedState(normalized);
    const long = normalized.records.map((r, i) => {
      const n = page.normalizeRecordIntegrity(r);
      return page.buildStoredRecord(n, page.recordCurrentView(n),
        page.buildEnvelope(n.integrity.recordId, n.integrity.revisions, loaded.records[i].integrity.crypto));
    });
    expect(JSON.stringify(loaded.records)).toBe(JSON.stringify(long));
    // From the stored shape the same, ids and times aside (the legacy import makes a new revision id).
    const fast = await page.reverifyState(clone(input));
    const stamp = (v) => JSON.stringify(v.records.slice(0, 5)).replace(/"verifiedAt":"[^"]*"/g, '');
    expect(stamp(fast)).toBe(stamp(loaded));
    // One record the same way, its members beyond the known ones kept.
    const one = await page.reverifyRecord(odd);
    const n = page.normalizeRecordIntegrity(odd);
    expect(JSON.stringify(one)).toBe(JSON.stringify(page.buildStoredRecord(n, page.recordCurrentView(n),
      page.buildEnvelope(n.integrity.recordId, n.integrity.revisions, one.integrity.crypto))));
    expect(one.note).toEqual({ kept: [1, 2] });
    expect(Object.getOwnPropertyDescriptor(one, '__proto__')?.value).toBe('own');
    expect(fast.records.map((r) => page.evaluateIntegrity(r).verificationStatus))
      .toEqual(['verified', 'verified', 'invalid', 'verified', 'legacy', 'legacy']);
    expect(page.verified).toHaveLength(9);  // two states of four signed chains each (the tampered one too), one record
  });

  test('outside the host a signed record shows the verifier as unavailable', async () => {
    const plain = await loadPage();
    const state = await plain.reverifyState({ records: [signed] });
    expect(plain.evaluateIntegrity(state.records[0])).toMatchObject({
      valid: true, verificationStatus: 'invalid', code: 'ok', message: 'Host 검증기를 사용할 수 없어요.',
    });
  });
});

describe('seal facts', () => {
  test('a record amended once has a two-line trail, the amendment first', async () => {
    const plain = await loadPage();
    const first = await plain.createSealedRecord(record, { sealedAt: '2025-10-10T12:00:00.000Z' });
    const amended = await plain.amendSealedRecord(first, { ...first, summary: '정정' }, { sealedAt: '2025-10-11T12:00:00.000Z', reason: '  ' });
    const meta = plain.recordSealMeta(amended);
    expect(meta).toMatchObject({
      revisionCount: 2, amendCount: 1, originalSealedAt: '2025-10-10T12:00:00.000Z', lastSealedAt: '2025-10-11T12:00:00.000Z',
      integrityHash: amended.integrity.currentHash,
    });
    const [h1, h2] = amended.integrity.revisions.map((r) => plain.abbreviateHash(r.hash, 10, 8));
    expect(meta.revisionTrail).toEqual([
      `정정 · ${plain.formatDateTime('2025-10-11T12:00:00.000Z')} · 정정 봉인 · ${h2}`,
      `원본 · ${plain.formatDateTime('2025-10-10T12:00:00.000Z')} · 초기 기록 봉인 · ${h1}`,
    ]);
    const summary = plain.recordSealSummary(amended);
    expect(Object.keys(summary)).toEqual(['vr', 'revisions', 'revisionCount', 'amendCount', 'originalSealedAt', 'lastSealedAt', 'currentHash', 'integrity']);
    expect(summary.integrity.verificationStatus).toBe('legacy');

    const html = plain.sealMetaBlock(amended);
    expect(html).toContain('<span class="metaK">최종 수정봉인</span>');
    expect(html).toContain('정정 1회 / REV 2');
    expect(html.match(/class="timelineRevLine"/g)).toHaveLength(2);
    expect(html.indexOf('>정정<')).toBeLessThan(html.indexOf('>원본<'));
  });

  test('the block of an original record and a long reason', async () => {
    const plain = await loadPage();
    const r = await plain.createSealedRecord(record, { reason: '가'.repeat(50) });
    const html = plain.sealMetaBlock(r);
    expect(html).toContain('원본 / REV 1');
    expect(html).toContain('<span class="metaK">기록 봉인</span>');
    expect(html).toContain(` · ${'가'.repeat(33)}…</span>`);
  });
});

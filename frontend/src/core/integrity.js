// Integrity evaluation of a record's seal chain, re-verification of the newest
// signed revision through the native verifier, and the seal facts the views print.

import {
  abbreviateHash, arrayOr, escapeHtml, formatDateTime, objectOr, textOr, trimmedText,
  truncateText,
} from './util.js';
import { normalizeState } from './shape.js';
import { pauser } from './pause.js';
import {
  LEGACY_ALGORITHM, SIGNED_ALGORITHM, cachedSignerFingerprint, canonicalJson, cryptoCheck, finishEnvelope,
  hashPayload, normalizeRecordIntegrity, recordCurrentView, refreshSignerIdentity,
  revisionPayloadForCheck, verifyPayload,
} from './seal.js';
import { COMPARED_FIELDS, sameFieldValue } from './recordfields.js';

const INTEGRITY_MESSAGES = {
  unsigned: '봉인 정보가 없어요.',
  empty: '리비전이 비어 있어요.',
  invalid: '기록의 봉인 정보가 현재 데이터와 맞지 않아요.',
  trusted: 'Host Ed25519 기기서명과 리비전 체인이 확인됐어요.',
  mixed: '레거시 해시봉인 위에 새 기기서명이 이어진 혼합 봉인 기록이에요.',
  foreign: '다른 기기에서 서명된 기록이에요. 체인은 맞지만 이 기기 키와는 달라요.',
  legacy: '서명 없는 레거시 해시봉인 기록이에요.',
  pending: 'Host 서명 검증 캐시가 아직 갱신되지 않았어요.',
  missing: '서명 메타데이터가 일부 비어 있어요.',
  check: '기록의 봉인 정보를 점검해 주세요.',
};

function earlyResult(code, message) {
  return {
    valid: false,
    trusted: false,
    verificationStatus: 'missing',
    code,
    message,
    originalHash: '',
    currentHash: '',
    revisionCount: 0,
    legacyImported: false,
    signatureAlgorithm: LEGACY_ALGORITHM,
    signerFingerprint: '',
    signedOnThisDevice: false,
    hasLegacyRevisions: true,
    hasSignedRevisions: false,
    mixedChain: false,
  };
}

const countsAsSigned = (r) => r.signatureAlgorithm === SIGNED_ALGORITHM
  || textOr(r.signature) !== '' || textOr(r.signerPublicKey) !== '';

export function evaluateIntegrity(record) {
  const rec = objectOr(record) || {};
  const env = objectOr(rec.integrity);
  if (!env) return earlyResult('unsigned', INTEGRITY_MESSAGES.unsigned);
  const revisions = arrayOr(env.revisions);
  if (revisions.length === 0) return earlyResult('empty', INTEGRITY_MESSAGES.empty);

  const view = recordCurrentView(rec);
  const deviceFingerprint = cachedSignerFingerprint();
  const recordId = textOr(env.recordId) || textOr(rec.id) || view.id;
  let prevHash = '';
  let valid = true;
  let code = 'ok';
  let sawUnsigned = false;
  let sawSigned = false;
  let signatureGap = false;
  let signerFingerprint = textOr(env.signerFingerprint);
  let signerPublicKey = textOr(env.signerPublicKey);
  const fault = (c) => {
    valid = false;
    if (code === 'ok') code = c;
  };

  let lastPayload = null;
  for (const raw of revisions) {
    const r = objectOr(raw) || {};
    const payload = { ...revisionPayloadForCheck(r), recordId };
    const recomputed = hashPayload(payload);
    if (textOr(r.prevHash) !== prevHash) fault('chain');
    if (textOr(r.hash) !== recomputed) fault('revision-hash');
    if (countsAsSigned(r)) {
      sawSigned = true;
      if (textOr(r.signerFingerprint)) signerFingerprint = textOr(r.signerFingerprint);
      if (textOr(r.signerPublicKey)) signerPublicKey = textOr(r.signerPublicKey);
      if (!trimmedText(r.signature) || !trimmedText(r.signerPublicKey)) {
        signatureGap = true;
        fault('signature-missing');
      }
    } else {
      sawUnsigned = true;
    }
    prevHash = textOr(r.hash);
    lastPayload = payload;
  }

  const same = (a, b) => textOr(a) === textOr(b);
  if (COMPARED_FIELDS.some((f) => !sameFieldValue(f, view[f.view], lastPayload[f.snapshot]))) fault('current-mismatch');

  const first = objectOr(revisions[0]) || {};
  const last = objectOr(revisions[revisions.length - 1]) || {};
  if (!same(env.originalHash, first.hash) || !same(env.currentHash, last.hash)) fault('revision-hash');

  const mixed = sawUnsigned && sawSigned;
  const check = objectOr(env.crypto);
  const checkValid = Boolean(check && check.valid === true);

  // A chain that loading made anew holds together but attests nothing.
  const rebuilt = env.rebuilt === true;
  let status;
  if (!valid) status = signatureGap ? 'missing' : 'invalid';
  else if (rebuilt) status = 'invalid';
  else if (!sawSigned) status = 'legacy';
  else if (!check) status = 'pending';
  else if (!checkValid && check.code === 'legacy') status = 'legacy';
  else if (checkValid) {
    status = deviceFingerprint && signerFingerprint && deviceFingerprint !== signerFingerprint ? 'foreign' : 'verified';
  } else if (check.code === 'signer-key-missing') status = 'missing';
  else status = 'invalid';

  const trusted = valid && sawSigned && !mixed && status === 'verified';

  let message;
  if (!valid) message = INTEGRITY_MESSAGES.invalid;
  else if (rebuilt) message = INTEGRITY_MESSAGES.check;
  else if (trusted) message = INTEGRITY_MESSAGES.trusted;
  else if (mixed) message = INTEGRITY_MESSAGES.mixed;
  else if (status === 'foreign') message = INTEGRITY_MESSAGES.foreign;
  else if (status === 'legacy') message = INTEGRITY_MESSAGES.legacy;
  else if (status === 'pending') message = INTEGRITY_MESSAGES.pending;
  else if (status === 'missing') message = INTEGRITY_MESSAGES.missing;
  else message = textOr(check && check.message) || INTEGRITY_MESSAGES.check;

  return {
    valid,
    trusted,
    verificationStatus: status,
    code,
    message,
    originalHash: textOr(first.hash),
    currentHash: textOr(last.hash),
    revisionCount: revisions.length,
    legacyImported: Boolean(env.legacyImported),
    signatureAlgorithm: sawSigned ? SIGNED_ALGORITHM : LEGACY_ALGORITHM,
    signerFingerprint,
    signerPublicKey,
    signedOnThisDevice: trusted && signerFingerprint !== '' && deviceFingerprint !== ''
      && signerFingerprint === deviceFingerprint,
    hasLegacyRevisions: sawUnsigned,
    hasSignedRevisions: sawSigned,
    mixedChain: mixed,
  };
}

// Whether a view may call the record intact ("무결성OK", "무결성 확인"): a chain
// that holds together is not enough when its signature check failed or its
// signature facts are missing.
export function sealIntact(evaluation) {
  const e = objectOr(evaluation) || {};
  return e.valid === true && e.verificationStatus !== 'invalid' && e.verificationStatus !== 'missing';
}

// The restore summary's bucket for one record: "warnings", "verified",
// "unsigned" or "foreign".
export function restoreCountKind(evaluation) {
  const e = objectOr(evaluation) || {};
  if (!sealIntact(e)) return 'warnings';
  if (e.trusted) return 'verified';
  if (e.verificationStatus === 'legacy') return 'unsigned';
  return 'foreign';
}

// --- re-verification ------------------------------------------------------------------

function errorText(err) {
  if (typeof err === 'string') return err;
  return textOr(objectOr(err)?.message);
}

// The newest signed revision of a record that normalizeRecordIntegrity has
// given, or null when it has none.
function newestSigned(rec) {
  const revisions = rec.integrity.revisions;
  for (let i = revisions.length - 1; i >= 0; i -= 1) {
    const revision = revisions[i];
    if (textOr(revision.signature) && textOr(revision.signerPublicKey)) return revision;
  }
  return null;
}

// The record (as normalizeRecordIntegrity gives it) with its envelope's check
// replaced by a new one, the rest shared with `rec`. The verify call is made
// before the first wait, so calls leave in the order the records come.
async function verifyRecord(rec) {
  const revision = newestSigned(rec);
  let check;
  if (!revision) {
    check = cryptoCheck({
      valid: true,
      code: 'legacy',
      message: '서명 없는 레거시 봉인 기록이에요.',
      signerFingerprint: '',
      algorithm: LEGACY_ALGORITHM,
    });
  } else {
    const publicKey = textOr(revision.signerPublicKey);
    const fingerprint = textOr(revision.signerFingerprint);
    const call = verifyPayload(canonicalJson(revisionPayloadForCheck(revision)), textOr(revision.signature),
      publicKey, fingerprint);
    try {
      const result = objectOr(await call) || {};
      const ok = Boolean(result.valid);
      check = cryptoCheck({
        valid: ok,
        code: textOr(result.code) || (ok ? 'ok' : 'signature-invalid'),
        message: textOr(result.message) || (ok ? 'Host 서명 검증을 통과했어요.' : 'Host 서명 검증에 실패했어요.'),
        signerFingerprint: textOr(result.signerFingerprint) || fingerprint,
        signerPublicKey: publicKey,
        algorithm: SIGNED_ALGORITHM,
      });
    } catch (err) {
      check = cryptoCheck({
        valid: false,
        code: 'verify-error',
        message: errorText(err) || 'Host 서명 검증 중 오류가 발생했어요.',
        signerFingerprint: fingerprint,
        signerPublicKey: publicKey,
        algorithm: SIGNED_ALGORITHM,
      });
    }
  }
  const { crypto: _previous, revisions, ...head } = rec.integrity;
  return { ...rec, integrity: finishEnvelope(head, check, revisions) };
}

export async function reverifyRecord(record) {
  return verifyRecord(normalizeRecordIntegrity(record));
}

// How many verify calls may be on their way at once. The host carries the
// calls of one turn of the page's loop together (up to 32), checks several
// signatures at a time and answers the calls in the order they were made;
// with this many on their way, several such groups are under way at once, so
// the host's threads never wait for the page, nor the page for them.
const VERIFY_AHEAD = 256;

// `onProgress` (done, total) after each record; the page is given back
// between records now and then (records without a signature need no call, so
// thousands of them would otherwise be one long task).
async function reverifyRecords(state, { onProgress, pause = pauser() } = {}) {
  const list = state.records;
  const records = [];
  const pending = [];
  let sent = 0;
  while (records.length < list.length) {
    while (sent < list.length && sent - records.length < VERIFY_AHEAD) {
      pending.push(verifyRecord(list[sent]));
      sent += 1;
    }
    const index = records.length;
    records.push(await pending[index]);
    pending[index] = null;
    if (onProgress) onProgress(records.length, list.length);
    await pause();
  }
  return { ...state, records };
}

export async function reverifyState(value, options) {
  return reverifyNormalizedState(normalizeState(value), options);
}

// reverifyState for a state that normalizeState has just given (the one
// start-up loaded): the same result without normalising every record again.
export async function reverifyNormalizedState(state, options) {
  try {
    await refreshSignerIdentity();
  } catch {
    // the cached fingerprint stands
  }
  return reverifyRecords(state, options);
}

// --- seal facts -------------------------------------------------------------------------

function revisionKind(revision) {
  if (revision.action === 'amend') return '정정';
  if (revision.action === 'legacy-import') return '이관';
  return '원본';
}

function sealFacts(record) {
  const vr = normalizeRecordIntegrity(record);
  const env = vr.integrity;
  const revisions = env.revisions;
  const first = revisions[0] || {};
  const last = revisions[revisions.length - 1] || {};
  return {
    vr,
    env,
    revisions,
    revisionCount: revisions.length,
    amendCount: Math.max(0, revisions.length - 1),
    originalSealedAt: textOr(env.originalSealedAt) || textOr(first.sealedAt),
    lastSealedAt: textOr(env.lastSealedAt) || textOr(last.sealedAt),
  };
}

export function recordSealMeta(record) {
  const f = sealFacts(record);
  return {
    vr: f.vr,
    revisionCount: f.revisionCount,
    amendCount: f.amendCount,
    originalSealedAt: f.originalSealedAt,
    lastSealedAt: f.lastSealedAt,
    integrityHash: textOr(f.env.currentHash),
    revisionTrail: f.revisions.slice().reverse().map((r) => [
      revisionKind(r),
      formatDateTime(r.sealedAt),
      trimmedText(r.reason) || (r.action === 'amend' ? '정정 봉인' : '초기 봉인'),
      abbreviateHash(r.hash, 10, 8),
    ].join(' · ')),
  };
}

export function recordSealSummary(record) {
  const f = sealFacts(record);
  return {
    vr: f.vr,
    revisions: f.revisions,
    revisionCount: f.revisionCount,
    amendCount: f.amendCount,
    originalSealedAt: f.originalSealedAt,
    lastSealedAt: f.lastSealedAt,
    currentHash: textOr(f.env.currentHash),
    integrity: evaluateIntegrity(f.vr),
  };
}

const metaLine = (label, value) => `<div class="recMiniMetaLine"><span class="metaK">${escapeHtml(label)}</span>`
  + `<span>${escapeHtml(value)}</span></div>`;

export function sealMetaBlock(record) {
  const s = recordSealSummary(record);
  const when = (t) => (t ? formatDateTime(t) : '—');
  const amended = s.amendCount > 0;
  const times = [
    metaLine('사건시각', formatDateTime(s.vr.ts)),
    metaLine('최초 입력봉인', when(s.originalSealedAt)),
    metaLine(amended ? '최종 수정봉인' : '기록 봉인', when(s.lastSealedAt)),
    metaLine('수정이력', amended ? `정정 ${s.amendCount}회 / REV ${s.revisionCount}` : `원본 / REV ${s.revisionCount}`),
  ].join('');
  const intact = sealIntact(s.integrity) ? '무결성 확인' : '검증 필요';
  let html = `<div class="recMiniTimes timelineMetaBlock">${times}</div>`
    + `<div class="recMiniHash">${escapeHtml(`현재 해시 ${abbreviateHash(s.currentHash, 10, 8)} · ${intact}`)}</div>`;
  if (s.revisions.length > 0) {
    const lines = s.revisions.slice(-2).reverse().map((r) => {
      const reason = trimmedText(r.reason);
      const text = textOr(formatDateTime(r.sealedAt)) + (reason ? ` · ${truncateText(reason, 34)}` : '');
      return `<div class="timelineRevLine"><span class="timelineRevBadge">${escapeHtml(revisionKind(r))}</span>`
        + `<span class="timelineRevText">${escapeHtml(text)}</span></div>`;
    }).join('');
    html += `<div class="timelineRevTrail">${lines}</div>`;
  }
  return html;
}

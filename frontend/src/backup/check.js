// The restore check of a parsed backup file: legacy backups pass unsigned; a
// v3 file needs its signature facts, the hash of its state and the native
// verifier's consent.

import { normalizeState } from '../core/state.js';
import { objectOr, setMember, textOr } from '../core/util.js';
import { canonicalJson, sha256Hex, verifyPayload } from '../core/seal.js';
import { BACKUP_SCHEMA } from './backupfile.js';

export const CHECK_MESSAGES = {
  legacy: '서명 없는 레거시 백업으로 복구합니다.',
  missing: '백업 서명 정보가 비어 있어요.',
  mismatch: '백업 본문이 서명 당시 state와 달라요. 위변조 가능성이 있어요.',
  valid: '백업 서명이 확인됐어요.',
  invalid: '백업 서명 검증에 실패했어요.',
};

// Older data may hold its records as a map keyed by id; normalising reads
// only a list, so the map's entries become the list instead of being dropped.
function withRecordList(value) {
  const src = objectOr(value.state) ? value.state : value;
  const records = src.records;
  if (!objectOr(records) || Array.isArray(records)) return value;
  const copy = setMember({ ...src }, 'records', Object.values(records));
  return src === value ? copy : setMember({ ...value }, 'state', copy);
}

function result(ok, state, signed, code, message, signerFingerprint) {
  return { ok, state, signed, legacy: !signed, code, message, signerFingerprint };
}

export async function checkBackup(value) {
  const file = objectOr(value) || {};
  if (textOr(file.schema) !== BACKUP_SCHEMA) {
    return result(true, normalizeState(withRecordList(file)), false, 'legacy-backup', CHECK_MESSAGES.legacy, '');
  }
  const state = normalizeState(file.state);
  const text = canonicalJson(state);
  const hash = sha256Hex(text);
  const manifest = objectOr(file.manifest) || {};
  const stateHash = textOr(manifest.stateHash);
  const signature = textOr(manifest.signature);
  const publicKey = textOr(manifest.signerPublicKey);
  const fingerprint = textOr(manifest.signerFingerprint);
  if (!signature || !publicKey) {
    return result(false, state, true, 'backup-signature-missing', CHECK_MESSAGES.missing, fingerprint);
  }
  if (stateHash !== hash) {
    return result(false, state, true, 'backup-hash-mismatch', CHECK_MESSAGES.mismatch, fingerprint);
  }
  const verdict = objectOr(await verifyPayload(text, signature, publicKey, fingerprint)) || {};
  const ok = verdict.valid === true;
  return result(
    ok,
    state,
    true,
    textOr(verdict.code) || (ok ? 'ok' : 'backup-signature-invalid'),
    textOr(verdict.message) || (ok ? CHECK_MESSAGES.valid : CHECK_MESSAGES.invalid),
    fingerprint || textOr(verdict.signerFingerprint),
  );
}

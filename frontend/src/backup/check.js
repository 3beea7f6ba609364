// The restore check of a backup file: legacy backups pass unsigned when they
// hold records or cases; a v3 file needs its signature facts, the hash of its
// state and the native verifier's consent. Files that would replace the data
// by nothing, or by a state that cannot be stored or written again, are refused.

import { normalizeStateInParts } from '../core/shape.js';
import { objectOr, parseJsonSafe, setMember, textOr } from '../core/util.js';
import { canonicalJsonInParts, sha256HexInParts, verifyPayload } from '../core/seal.js';
import { pauser } from '../core/pause.js';
import { BACKUP_SCHEMA } from './backupfile.js';

const CHECK_MESSAGES = {
  legacy: '서명 없는 레거시 백업으로 복구합니다.',
  missing: '백업 서명 정보가 비어 있어요.',
  mismatch: '백업 본문이 서명 당시 state와 달라요. 위변조 가능성이 있어요.',
  valid: '백업 서명이 확인됐어요.',
  invalid: '백업 서명 검증에 실패했어요.',
  keyDamaged: '백업의 서명 공개키가 손상돼 읽을 수 없어요.',
  signatureDamaged: '백업의 서명값이 손상돼 읽을 수 없어요.',
};

// The verifier refuses a public key or signature it cannot decode with these
// texts; any other rejection stays a failure the page cannot name.
const DAMAGED = [
  [/^public key (decode failed|length is invalid|parse failed)/, 'backup-key-damaged', CHECK_MESSAGES.keyDamaged],
  [/^signature (decode failed|parse failed)/, 'backup-signature-damaged', CHECK_MESSAGES.signatureDamaged],
];

function damagedFacts(err) {
  const text = typeof err === 'string' ? err : textOr(err?.message);
  return DAMAGED.find(([pattern]) => pattern.test(text)) || null;
}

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

// The deepest a restored file may nest: far more than a state needs, well
// inside what the page's and the host's JSON writers and readers handle.
export const MAX_BACKUP_DEPTH = 64;

// What the user is told of a refused file (`refused` of the check's result).
export const REFUSAL_NOTICES = {
  'backup-not-state': '복구 중단 · 기록이나 사건이 들어 있는 백업 파일이 아니에요',
  'backup-schema-unknown': '복구 중단 · 알 수 없는 백업 형식이에요',
  'backup-too-deep': '복구 중단 · 너무 깊게 중첩된 값이 있어 저장할 수 없는 파일이에요',
  'backup-unwritable': '복구 중단 · 저장할 수 없는 값이 들어 있는 파일이에요',
};

// A chosen file that holds no JSON object or list (cut short, another kind of file).
export const NOT_A_BACKUP_NOTICE = '복구 중단 · 읽을 수 있는 백업 파일이 아니에요 (JSON이 아니거나 잘린 파일)';

// The notice of a signed file that did not pass its check: the reason, in
// the check's own words, follows.
export function blockedNotice(check) {
  const reason = textOr(check?.message).trim();
  return reason ? `복구 중단 · 서명 검증 실패 · ${reason}` : '복구 중단 · 서명 검증 실패';
}

export function duplicateIdNotice(id) {
  return `복구 중단 · 같은 기록 ID가 두 번 들어 있어요 (${id})`;
}

function refusal(code, notice, message = notice) {
  return { ok: false, refused: notice, state: null, signed: false, legacy: false, code, message, signerFingerprint: '' };
}

// How deep a JSON text nests, read without parsing it (strings skipped), a
// part of the text at a time.
function nestingScanner() {
  let depth = 0;
  let deepest = 0;
  let inString = false;
  let escaped = false;
  return {
    scan(text, from, to) {
      for (let i = from; i < to; i += 1) {
        const c = text.charCodeAt(i);
        if (escaped) escaped = false;
        else if (inString) {
          if (c === 92) escaped = true; // backslash: skip the escaped character
          else if (c === 34) inString = false;
        } else if (c === 34) {
          inString = true;
        } else if (c === 91 || c === 123) {
          depth += 1;
          if (depth > deepest) deepest = depth;
        } else if (c === 93 || c === 125) {
          depth -= 1;
        }
      }
    },
    deepest: () => deepest,
  };
}

export function jsonNestingDepth(text) {
  const scanner = nestingScanner();
  scanner.scan(text, 0, text.length);
  return scanner.deepest();
}

const SCAN_PART = 1 << 18;

export async function jsonNestingDepthInParts(text, pause) {
  const scanner = nestingScanner();
  for (let at = 0; at < text.length; at += SCAN_PART) {
    scanner.scan(text, at, Math.min(text.length, at + SCAN_PART));
    await pause();
  }
  return scanner.deepest();
}

// A legacy file must hold a list of records or a map of cases, read by the
// legacy rules (records kept as a map by id count as a list).
function holdsState(value) {
  const src = objectOr(value.state) ? value.state : value;
  return objectOr(src.records) !== null || objectOr(src.cases) !== null;
}

// A schema of this format's family that is neither v3 nor an older version.
function unknownSchema(schema) {
  if (!schema.startsWith('hearthlog-backup/')) return false;
  const version = /^hearthlog-backup\/v(\d+)$/.exec(schema);
  return !version || Number(version[1]) > 3;
}

function firstDuplicateId(state) {
  const seen = new Set();
  for (const record of state.records) {
    if (seen.has(record.id)) return record.id;
    seen.add(record.id);
  }
  return null;
}

// Refuses a state that restoring would store with two records of one id, or
// that the page could not write again (a later backup must never fail).
// Otherwise gives the state's canonical JSON, written once for the check.
async function stateRefusal(state, pause) {
  const duplicate = firstDuplicateId(state);
  if (duplicate !== null) return { refused: refusal('backup-duplicate-id', duplicateIdNotice(duplicate)) };
  try {
    const canonical = await canonicalJsonInParts(state, pause);
    // Written as JSON a record at a time: what fails whole fails in its part.
    for (const record of state.records) {
      JSON.stringify(record);
      await pause();
    }
    JSON.stringify({ ...state, records: [] });
    return { refused: null, canonical };
  } catch (err) {
    return { refused: refusal('backup-unwritable', REFUSAL_NOTICES['backup-unwritable'], textOr(err?.message)) };
  }
}

// The check of a file's text: refusals first, then checkBackup. The long
// steps give the page back between their parts (`pause`).
export async function checkBackupText(text, { pause = pauser() } = {}) {
  if (await jsonNestingDepthInParts(textOr(text), pause) > MAX_BACKUP_DEPTH) {
    return refusal('backup-too-deep', REFUSAL_NOTICES['backup-too-deep']);
  }
  const value = parseJsonSafe(textOr(text));
  await pause();
  if (!objectOr(value)) return null;
  return checkBackup(value, { pause });
}

export async function checkBackup(value, { pause = pauser() } = {}) {
  const file = objectOr(value) || {};
  const schema = textOr(file.schema);
  if (schema !== BACKUP_SCHEMA) {
    if (unknownSchema(schema)) {
      return refusal('backup-schema-unknown', REFUSAL_NOTICES['backup-schema-unknown'], schema);
    }
    if (!holdsState(file)) return refusal('backup-not-state', REFUSAL_NOTICES['backup-not-state']);
    const legacyState = await normalizeStateInParts(withRecordList(file), pause);
    return (await stateRefusal(legacyState, pause)).refused
      || result(true, legacyState, false, 'legacy-backup', CHECK_MESSAGES.legacy, '');
  }
  const state = await normalizeStateInParts(file.state, pause);
  const { refused, canonical: text } = await stateRefusal(state, pause);
  if (refused) return refused;
  const hash = await sha256HexInParts(text, pause);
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
  let answer;
  try {
    answer = await verifyPayload(text, signature, publicKey, fingerprint);
  } catch (err) {
    const damaged = damagedFacts(err);
    if (!damaged) throw err;
    return result(false, state, true, damaged[1], damaged[2], fingerprint);
  }
  const verdict = objectOr(answer) || {};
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

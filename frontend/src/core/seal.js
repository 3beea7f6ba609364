// Record seal chain: canonical JSON, SHA-256, revisions, envelopes, legacy
// import, chain normalising, creation and amendment, and the page's side of the
// native signing commands.

import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';
import {
  arrayOr, deepCopy, makeId, nowIso, objectOr, setMember, textOr, trimmedText,
} from './util.js';
import {
  SIGNER_FINGERPRINT_KEY, SIGNER_PUBLIC_KEY_KEY, callNative, isDesktopHost,
} from './native.js';
import { GET_DEVICE_SIGNER_INFO, SIGN_INTEGRITY_PAYLOAD, VERIFY_INTEGRITY_PAYLOAD } from './commands.js';
import { localStore } from './store.js';
import { host } from './host.js';
import {
  RECORD_FIELDS, SNAPSHOT_FIELDS, fieldFromSnapshot, normalFieldValue, payloadSnapshot,
} from './recordfields.js';

const RECORD_SCHEMA = 'hearthlog-record/v10';
const REVISION_SCHEMA = 'hearthlog-record-revision/v10';
export const SIGNED_ALGORITHM = 'host-ed25519-v1';
export const LEGACY_ALGORITHM = 'legacy-chain-v8';

// The seal's default signer phrase and notes, which the forms show too.
export const DEFAULT_SIGNER_LABEL = '기기 봉인서명';
export const DEFAULT_CREATE_REASON = '초기 기록 봉인';
export const DEFAULT_AMEND_REASON = '기록 정정 및 재봉인';

// --- canonical JSON and hashing ----------------------------------------------------

const INDEX_KEY = /^(?:0|[1-9][0-9]*)$/;
const isIndexKey = (key) => INDEX_KEY.test(key) && Number(key) <= 4294967294;

function compareKeys(a, b) {
  const ai = isIndexKey(a);
  const bi = isIndexKey(b);
  if (ai && bi) return Number(a) - Number(b);
  if (ai !== bi) return ai ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0; // UTF-16 code units
}

const isAbsent = (v) => v === undefined || typeof v === 'function' || typeof v === 'symbol';

function writeCanonical(value) {
  if (value === null) return 'null';
  switch (typeof value) {
    case 'string':
      return JSON.stringify(value); // the escapes of well-formed JSON.stringify
    case 'number':
      return Number.isFinite(value) ? JSON.stringify(value) : 'null';
    case 'boolean':
      return value ? 'true' : 'false';
    case 'bigint':
      return value.toString();
    case 'object': {
      if (typeof value.toJSON === 'function') return writeCanonical(value.toJSON());
      if (Array.isArray(value)) {
        return '[' + Array.from(value, (v) => (isAbsent(v) ? 'null' : writeCanonical(v))).join(',') + ']';
      }
      const keys = Object.keys(value).filter((k) => !isAbsent(value[k])).sort(compareKeys);
      return '{' + keys.map((k) => JSON.stringify(k) + ':' + writeCanonical(value[k])).join(',') + '}';
    }
    default:
      return 'null';
  }
}

export function canonicalJson(value) {
  return writeCanonical(value);
}

// canonicalJson of an object with long lists among its members (a state and
// its records), written an element at a time with `pause` between elements.
export async function canonicalJsonInParts(value, pause) {
  const o = objectOr(value);
  if (!o || Array.isArray(o) || typeof o.toJSON === 'function') return writeCanonical(value);
  const keys = Object.keys(o).filter((k) => !isAbsent(o[k])).sort(compareKeys);
  let text = '{';
  for (let i = 0; i < keys.length; i += 1) {
    const member = o[keys[i]];
    text += (i ? ',' : '') + JSON.stringify(keys[i]) + ':';
    if (!Array.isArray(member) || typeof member.toJSON === 'function') {
      text += writeCanonical(member);
      continue;
    }
    const parts = new Array(member.length);
    for (let j = 0; j < member.length; j += 1) {
      parts[j] = isAbsent(member[j]) ? 'null' : writeCanonical(member[j]);
      await pause();
    }
    text += '[' + parts.join(',') + ']';
  }
  return text + '}';
}

export function sha256Hex(text) {
  return bytesToHex(sha256(utf8ToBytes(textOr(text))));
}

// SHA-256 through the platform's cryptography interface.
export async function sha256HexAsync(text) {
  const digest = await host().crypto.subtle.digest('SHA-256', new TextEncoder().encode(textOr(text)));
  return bytesToHex(new Uint8Array(digest));
}

// sha256Hex of a long text without holding the page: the platform's digest
// (off the page's thread) where there is one, else a part at a time.
export async function sha256HexInParts(text, pause) {
  const t = textOr(text);
  if (host().crypto?.subtle && typeof TextEncoder === 'function') {
    try {
      return await sha256HexAsync(t);
    } catch {
      // the script's own digest below
    }
  }
  const hash = sha256.create();
  const PART = 1 << 16;
  for (let at = 0; at < t.length;) {
    let end = Math.min(t.length, at + PART);
    // A surrogate pair stays whole.
    const last = t.charCodeAt(end - 1);
    if (end < t.length && last >= 0xd800 && last <= 0xdbff) end += 1;
    hash.update(utf8ToBytes(t.slice(at, end)));
    at = end;
    await pause();
  }
  return bytesToHex(hash.digest());
}

export function hashPayload(payload) {
  return sha256Hex(canonicalJson(payload));
}

// --- views and payloads ---------------------------------------------------------------

// The record's sealed fields, normal, under their view members.
export function recordCurrentView(record) {
  const r = objectOr(record) || {};
  const view = {};
  for (const f of RECORD_FIELDS) {
    if (!f.sealed) continue;
    if (f.kind === 'id') view[f.view] = textOr(r[f.name]) || makeId('REC');
    else if (f.kind === 'time') view[f.view] = textOr(r[f.name], nowIso());
    else view[f.view] = normalFieldValue(f, r[f.name]);
  }
  return view;
}

// The snapshots of a revision, in its member order, from `value(field)`.
function snapshots(value) {
  const out = {};
  for (const f of SNAPSHOT_FIELDS) out[f.snapshot] = value(f);
  return out;
}

export function buildRevisionPayload(source) {
  const s = objectOr(source) || {};
  return {
    schema: REVISION_SCHEMA,
    recordId: textOr(s.recordId),
    rev: s.rev,
    revisionId: textOr(s.revisionId),
    action: textOr(s.action),
    sealedAt: textOr(s.sealedAt),
    eventAt: textOr(s.eventAt),
    reason: textOr(s.reason),
    signerLabel: textOr(s.signerLabel),
    prevHash: textOr(s.prevHash),
    ...snapshots((f) => payloadSnapshot(f, s[f.snapshot])),
    legacyImported: Boolean(s.legacyImported),
  };
}

function revisionPayloadFromView(view, facts = {}) {
  const v = objectOr(view) || {};
  const f = objectOr(facts) || {};
  return buildRevisionPayload({
    recordId: v.id,
    rev: f.rev,
    revisionId: textOr(f.revisionId, makeId('REV')),
    action: f.action,
    sealedAt: f.sealedAt,
    eventAt: v.eventAt,
    reason: textOr(f.reason),
    signerLabel: textOr(f.signerLabel, DEFAULT_SIGNER_LABEL),
    prevHash: textOr(f.prevHash),
    ...snapshots((field) => v[field.view]),
    legacyImported: Boolean(f.legacyImported),
  });
}

const storedAction = (action) => (action === 'amend' || action === 'legacy-import' ? action : 'create');

export function revisionPayloadForCheck(revision) {
  const r = objectOr(revision) || {};
  return buildRevisionPayload({
    recordId: textOr(r.recordId),
    rev: typeof r.rev === 'number' ? r.rev : 1,
    revisionId: textOr(r.revisionId, 'REV_1'),
    action: storedAction(r.action),
    sealedAt: textOr(r.sealedAt),
    eventAt: textOr(r.eventAt),
    reason: textOr(r.reason),
    signerLabel: textOr(r.signerLabel),
    prevHash: textOr(r.prevHash),
    ...snapshots((f) => normalFieldValue(f, r[f.snapshot])),
    legacyImported: Boolean(r.legacyImported),
  });
}

// --- sealing ------------------------------------------------------------------------------

function sealUnsigned(view, facts) {
  const payload = revisionPayloadFromView(view, facts);
  const hash = hashPayload(payload);
  return { ...payload, hash, payloadHash: hash, hashAlgorithm: 'sha256', signatureAlgorithm: LEGACY_ALGORITHM };
}

async function sealSigned(view, facts) {
  const payload = revisionPayloadFromView(view, facts);
  const text = canonicalJson(payload);
  const result = objectOr(await signPayload(text, `record:${payload.recordId}:rev:${payload.rev}`)) || {};
  const local = sha256Hex(text);
  const hash = textOr(result.payloadSha256) || local;
  const signature = textOr(result.signature);
  const fingerprint = textOr(result.signerFingerprint);
  const publicKey = textOr(result.signerPublicKey);
  const revision = { ...payload, hash, payloadHash: hash, hashAlgorithm: 'sha256' };
  if (signature) revision.signature = signature;
  revision.signatureAlgorithm = signature ? SIGNED_ALGORITHM : LEGACY_ALGORITHM;
  if (fingerprint) revision.signerFingerprint = fingerprint;
  if (publicKey) revision.signerPublicKey = publicKey;
  return revision;
}

// `rebuilt`: the chain was made anew by loading over an envelope it could not
// read; the envelope then says so (`rebuilt: true`) and keeps saying it.
export function buildEnvelope(recordId, revisions, crypto, rebuilt = false) {
  const list = arrayOr(revisions);
  const first = objectOr(list[0]) || {};
  const last = objectOr(list[list.length - 1]) || {};
  let signer = null;
  for (let i = list.length - 1; i >= 0; i -= 1) {
    const r = objectOr(list[i]);
    if (r && textOr(r.signature) && r.signatureAlgorithm === SIGNED_ALGORITHM) {
      signer = r;
      break;
    }
  }
  const envelope = {
    schema: RECORD_SCHEMA,
    immutable: true,
    recordId: textOr(recordId),
    originalHash: textOr(first.hash),
    currentHash: textOr(last.hash),
    originalSealedAt: textOr(first.sealedAt),
    lastSealedAt: textOr(last.sealedAt),
    createdEventAt: textOr(first.eventAt),
    updatedEventAt: textOr(last.eventAt),
    revisionCount: list.length,
    signatureAlgorithm: signer ? SIGNED_ALGORITHM : LEGACY_ALGORITHM,
    signerFingerprint: signer ? textOr(signer.signerFingerprint) : '',
    signerPublicKey: signer ? textOr(signer.signerPublicKey) : '',
    legacyImported: list.some((r) => Boolean(objectOr(r)?.legacyImported)),
  };
  if (rebuilt) envelope.rebuilt = true;
  return finishEnvelope(envelope, objectOr(crypto) ? deepCopy(crypto) : undefined, deepCopy(list));
}

// Appends the check, when there is one, and then the revisions to the head of
// an envelope (which it changes): the member order of every envelope.
export function finishEnvelope(head, crypto, revisions) {
  if (crypto !== undefined) head.crypto = crypto;
  head.revisions = revisions;
  return head;
}

export function buildStoredRecord(base, view, envelope) {
  return assembleRecord(base, view, deepCopy(envelope));
}

// buildStoredRecord for an envelope that buildEnvelope has just made, which
// holds copies already and is taken as it is.
function assembleRecord(base, view, integrity) {
  const out = {};
  const b = objectOr(base) || {};
  for (const key of Object.keys(b)) setMember(out, key, b[key]);
  const v = objectOr(view) || {};
  for (const f of RECORD_FIELDS) {
    if (f.kind === 'envelope') out[f.name] = integrity;
    else if (f.kind === 'party' || f.kind === 'parties') out[f.name] = deepCopy(v[f.view]);
    else out[f.name] = v[f.view];
  }
  return out;
}

// A signature check as an envelope keeps it, its members in their stored
// order; `verifiedAt` is now unless given, and a check without
// `signerPublicKey` leaves that member out.
export function cryptoCheck({ valid, code, message, verifiedAt = nowIso(), signerFingerprint, signerPublicKey, algorithm }) {
  const check = { valid, code, message, verifiedAt, signerFingerprint };
  if (signerPublicKey !== undefined) check.signerPublicKey = signerPublicKey;
  check.algorithm = algorithm;
  return check;
}

function sealTimeCrypto(revision) {
  const r = objectOr(revision) || {};
  if (!textOr(r.signature) || !textOr(r.signerFingerprint)) return undefined;
  return cryptoCheck({
    valid: true,
    code: 'ok',
    message: 'Host Ed25519 서명이 저장 시점에 확인됐어요.',
    signerFingerprint: textOr(r.signerFingerprint),
    signerPublicKey: textOr(r.signerPublicKey),
    algorithm: SIGNED_ALGORITHM,
  });
}

// --- legacy import and chain normalising ----------------------------------------------------

export function importLegacyRecord(record, { rebuilt = false } = {}) {
  const view = recordCurrentView(record);
  const revision = sealUnsigned(view, {
    rev: 1,
    revisionId: makeId('REV'),
    action: 'legacy-import',
    sealedAt: view.eventAt || nowIso(),
    reason: 'v7/v8 기록을 레거시 봉인 이력으로 이관',
    signerLabel: 'LEGACY IMPORT',
    prevHash: '',
    legacyImported: true,
  });
  // The parties as the revision holds them (role as text), so that normalising
  // the result again gives the same record.
  const visible = { ...view, actor: revision.actorSnapshot, related: revision.relatedSnapshot };
  return assembleRecord(record, visible, buildEnvelope(view.id, [revision], undefined, rebuilt));
}

function normalizeStoredCheck(value) {
  const c = objectOr(value);
  if (!c) return undefined;
  return cryptoCheck({
    valid: c.valid === true,
    code: textOr(c.code),
    message: textOr(c.message),
    verifiedAt: textOr(c.verifiedAt),
    signerFingerprint: textOr(c.signerFingerprint),
    signerPublicKey: textOr(c.signerPublicKey),
    algorithm: c.algorithm === SIGNED_ALGORITHM ? SIGNED_ALGORITHM : LEGACY_ALGORITHM,
  });
}

// A view of the record as revision `s` holds it, `fallback`'s values where
// its snapshots are missing.
function viewFromRevision(s, fallback, id) {
  const view = {};
  for (const f of RECORD_FIELDS) {
    if (!f.sealed) continue;
    view[f.view] = f.kind === 'id' ? id : fieldFromSnapshot(f, s[f.snapshot], fallback[f.view]);
  }
  return view;
}

export function normalizeChain(record, integrity) {
  const rec = objectOr(record) || {};
  const env = objectOr(integrity) || {};
  const stored = arrayOr(env.revisions);
  if (stored.length === 0) return importLegacyRecord(rec);
  const view = recordCurrentView(rec);
  const chainId = textOr(env.recordId) || textOr(rec.id) || view.id;

  const revisions = [];
  stored.forEach((raw, index) => {
    const s = objectOr(raw) || {};
    const p = index + 1;
    const values = viewFromRevision(s, view, chainId);
    const action = storedAction(s.action);
    const payload = revisionPayloadFromView(values, {
      rev: typeof s.rev === 'number' ? s.rev : p,
      revisionId: textOr(s.revisionId, `REV_${p}`),
      action,
      sealedAt: textOr(s.sealedAt, values.eventAt),
      reason: textOr(s.reason, action === 'amend' ? '정정 기록' : '기록 봉인'),
      signerLabel: textOr(s.signerLabel, action === 'legacy-import' ? 'LEGACY IMPORT' : DEFAULT_SIGNER_LABEL),
      prevHash: textOr(s.prevHash, p === 1 ? '' : revisions[p - 2].hash),
      legacyImported: Boolean(s.legacyImported),
    });
    const hash = s.hash === null || s.hash === undefined ? hashPayload(payload) : textOr(s.hash);
    const signature = trimmedText(s.signature);
    const fingerprint = trimmedText(s.signerFingerprint);
    const publicKey = trimmedText(s.signerPublicKey);
    const revision = {
      ...payload,
      hash,
      payloadHash: textOr(s.payloadHash, hash),
      hashAlgorithm: 'sha256',
    };
    if (signature) revision.signature = signature;
    revision.signatureAlgorithm = s.signatureAlgorithm === SIGNED_ALGORITHM || signature || publicKey
      ? SIGNED_ALGORITHM : LEGACY_ALGORITHM;
    if (fingerprint) revision.signerFingerprint = fingerprint;
    if (publicKey) revision.signerPublicKey = publicKey;
    revisions.push(revision);
  });

  const visible = viewFromRevision(revisions[revisions.length - 1], view, chainId);
  return assembleRecord(rec, visible,
    buildEnvelope(chainId, revisions, normalizeStoredCheck(env.crypto), env.rebuilt === true));
}

export function normalizeRecordIntegrity(record) {
  const rec = objectOr(record) || {};
  return objectOr(rec.integrity) ? normalizeChain(rec, rec.integrity) : importLegacyRecord(rec);
}

// --- creation and amendment -------------------------------------------------------------------

function sealFacts(base, opts, defaults) {
  const o = objectOr(opts) || {};
  return {
    ...base,
    sealedAt: textOr(o.sealedAt) || nowIso(),
    reason: textOr(o.reason) || defaults.reason,
    signerLabel: textOr(o.signerLabel) || (isDesktopHost() ? DEFAULT_SIGNER_LABEL : '레거시 봉인'),
  };
}

async function sealRevision(view, facts) {
  return isDesktopHost() ? sealSigned(view, facts) : sealUnsigned(view, facts);
}

export async function createSealedRecord(record, opts = {}) {
  const view = recordCurrentView(record);
  const facts = sealFacts({ rev: 1, action: 'create', prevHash: '', legacyImported: false }, opts,
    { reason: DEFAULT_CREATE_REASON });
  const revision = await sealRevision(view, facts);
  return buildStoredRecord(record, view, buildEnvelope(view.id, [revision], sealTimeCrypto(revision)));
}

export async function amendSealedRecord(current, next, opts = {}) {
  const chained = normalizeRecordIntegrity(objectOr(current) ? current : next);
  const revisions = chained.integrity.revisions;
  const view = { ...recordCurrentView(next), id: chained.id };
  const facts = sealFacts({
    rev: revisions.length + 1,
    action: 'amend',
    prevHash: textOr(chained.integrity.currentHash),
    legacyImported: false,
  }, opts, { reason: DEFAULT_AMEND_REASON });
  const revision = await sealRevision(view, facts);
  return buildStoredRecord(chained, view,
    buildEnvelope(chained.id, [...revisions, revision], sealTimeCrypto(revision), chained.integrity.rebuilt === true));
}

// --- signer identity cache ------------------------------------------------------------------------

export function readSignerCache() {
  const store = localStore();
  if (!store) return null;
  try {
    const fingerprint = trimmedText(store.getItem(SIGNER_FINGERPRINT_KEY));
    const publicKey = trimmedText(store.getItem(SIGNER_PUBLIC_KEY_KEY));
    if (!fingerprint || !publicKey) return null;
    return { algorithm: SIGNED_ALGORITHM, signerFingerprint: fingerprint, signerPublicKey: publicKey };
  } catch {
    return null;
  }
}

function writeSignerCache(identity) {
  const id = objectOr(identity);
  const store = localStore();
  if (!id || !store) return;
  try {
    store.setItem(SIGNER_FINGERPRINT_KEY, textOr(id.signerFingerprint));
    store.setItem(SIGNER_PUBLIC_KEY_KEY, textOr(id.signerPublicKey));
  } catch {
    // a full storage keeps the old identity
  }
}

export function cachedSignerFingerprint() {
  return readSignerCache()?.signerFingerprint || '';
}

export async function refreshSignerIdentity() {
  if (!isDesktopHost()) return readSignerCache();
  try {
    const info = objectOr(await callNative(GET_DEVICE_SIGNER_INFO)) || {};
    const fingerprint = trimmedText(info.signerFingerprint);
    const publicKey = trimmedText(info.signerPublicKey);
    if (fingerprint && publicKey) {
      const identity = { algorithm: SIGNED_ALGORITHM, signerFingerprint: fingerprint, signerPublicKey: publicKey };
      writeSignerCache(identity);
      return identity;
    }
  } catch {
    // silent: the cached identity stands
  }
  return readSignerCache();
}

// --- native signing and verifying -------------------------------------------------------------------

export async function signPayload(payload, label = 'integrity-payload') {
  const text = textOr(payload);
  if (!isDesktopHost()) {
    return {
      algorithm: LEGACY_ALGORITHM,
      payloadSha256: sha256Hex(text),
      signature: '',
      signerFingerprint: '',
      signerPublicKey: '',
    };
  }
  const result = await callNative(SIGN_INTEGRITY_PAYLOAD, { args: { payload: text, label } });
  const r = objectOr(result);
  if (r && textOr(r.signerFingerprint) && textOr(r.signerPublicKey)) writeSignerCache(r);
  return result;
}

export async function verifyPayload(payload, signature, signerPublicKey, signerFingerprint = '') {
  const text = textOr(payload);
  if (!isDesktopHost()) {
    return {
      valid: false,
      code: 'shell-unavailable',
      message: 'Host 검증기를 사용할 수 없어요.',
      algorithm: LEGACY_ALGORITHM,
      payloadSha256: sha256Hex(text),
      signerFingerprint: textOr(signerFingerprint),
    };
  }
  return callNative(VERIFY_INTEGRITY_PAYLOAD, {
    args: {
      payload: text,
      signature: textOr(signature),
      signerPublicKey: textOr(signerPublicKey),
      signerFingerprint: textOr(signerFingerprint),
    },
  });
}

// The backup file: the normalised state with a manifest naming the SHA-256 of
// its canonical JSON and, inside the desktop host, the device's signature over
// that text; its indented file text, the proposed file name, and the `backup`
// action that writes it where the user chose.

import { whenStateLoaded } from '../core/state.js';
import { normalizeState } from '../core/shape.js';
import { callNative, saveFileDialog } from '../core/native.js';
import { nowIso, objectOr, textOr } from '../core/util.js';
import { LEGACY_ALGORITHM, SIGNED_ALGORITHM, canonicalJson, sha256Hex, signPayload } from '../core/seal.js';

export const BACKUP_SCHEMA = 'hearthlog-backup/v3';
export const BACKUP_NOTE = '백업 JSON에는 비공개 서명키가 포함되지 않으며, state 본문은 Host Ed25519 서명으로 검증됩니다.';

// The state as the file carries it: normalised, and once more after a trip
// through JSON text, so that what a restore reads back from the file
// normalises to exactly the text that was hashed and signed (a value that JSON
// cannot hold, such as a non-finite number, is settled before signing).
export function backupState(state) {
  return normalizeState(JSON.parse(JSON.stringify(normalizeState(state))));
}

export async function buildBackup(state) {
  const normalized = backupState(state);
  const text = canonicalJson(normalized);
  const signed = objectOr(await signPayload(text, 'backup-state')) || {};
  const signature = textOr(signed.signature);
  return {
    schema: BACKUP_SCHEMA,
    exportedAt: nowIso(),
    note: BACKUP_NOTE,
    state: normalized,
    manifest: {
      algorithm: signature ? SIGNED_ALGORITHM : LEGACY_ALGORITHM,
      stateHash: textOr(signed.payloadSha256) || sha256Hex(text),
      signature,
      signerFingerprint: textOr(signed.signerFingerprint),
      signerPublicKey: textOr(signed.signerPublicKey),
    },
  };
}

// Two blanks per level, members in the objects' own order, no final line feed;
// strings and numbers as in canonical JSON.
export function backupFileText(backup) {
  return JSON.stringify(backup, null, 2);
}

// hearthlog_backup_2026-03-18_09-30-05-123.json for 2026-03-18T09:30:05.123Z.
export function backupFileName(iso = nowIso()) {
  const stamp = textOr(iso).replace(/[:.]/g, '-').replace('T', '_').replace('Z', '');
  return `hearthlog_backup_${stamp}.json`;
}

// `ctx`: getState, showToast, logLine.
export function backupActions(ctx) {
  return {
    backup: async () => {
      // During start-up the current state is still the empty one.
      await whenStateLoaded();
      const backup = await buildBackup(ctx.getState());
      const text = backupFileText(backup);
      const path = await saveFileDialog({
        defaultPath: backupFileName(nowIso()),
        filters: [{ name: 'JSON', extensions: ['json'] }],
      });
      if (path === null || path === undefined) return;
      try {
        const written = await callNative('export_backup_json', { args: { fileName: path, json: text } });
        ctx.showToast('백업 파일 저장됨 ✅');
        ctx.logLine('backup saved', written);
      } catch (err) {
        ctx.showToast('백업 저장에 실패했어요');
        ctx.logLine('backup save failed', err);
      }
    },
  };
}

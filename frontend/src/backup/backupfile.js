// The backup file: the normalised state with a manifest naming the SHA-256 of
// its canonical JSON and, inside the desktop host, the device's signature over
// that text; its indented file text, the proposed file name, and the `backup`
// action that writes it where the user chose.

import { isStateLoaded, whenStateLoaded } from '../core/persistence.js';
import { normalizeState, normalizeStateInParts } from '../core/shape.js';
import { callNative, saveFileDialog } from '../core/native.js';
import { EXPORT_BACKUP_JSON } from '../core/commands.js';
import { nowIso, objectOr, textOr } from '../core/util.js';
import { mapInParts, pauser, yieldToFrame } from '../core/pause.js';
import {
  LEGACY_ALGORITHM, SIGNED_ALGORITHM, canonicalJsonInParts, sha256HexInParts, signPayload,
} from '../core/seal.js';
import { refocusButton, setButtonBusy } from '../shell/busy.js';

export const BACKUP_SCHEMA = 'hearthlog-backup/v3';
const BACKUP_NOTE = '백업 JSON에는 비공개 서명키가 포함되지 않으며, state 본문은 Host Ed25519 서명으로 검증됩니다.';

// The state as the file carries it: normalised, and once more after a trip
// through JSON text, so that what a restore reads back from the file
// normalises to exactly the text that was hashed and signed (a value that JSON
// cannot hold, such as a non-finite number, is settled before signing).
export function backupState(state) {
  return normalizeState(JSON.parse(JSON.stringify(normalizeState(state))));
}

// backupState with `pause` between records: each record takes its trip
// through JSON text on its own, which is the same trip as the whole state's.
export async function backupStateInParts(state, pause) {
  const once = await normalizeStateInParts(state, pause);
  const records = await mapInParts(once.records, (r) => JSON.parse(JSON.stringify(r)), pause);
  const rest = JSON.parse(JSON.stringify({ ...once, records: [] }));
  return normalizeStateInParts({ ...rest, records }, pause);
}

export async function buildBackup(state, { pause = pauser() } = {}) {
  const normalized = await backupStateInParts(state, pause);
  const text = await canonicalJsonInParts(normalized, pause);
  const signed = objectOr(await signPayload(text, 'backup-state')) || {};
  const signature = textOr(signed.signature);
  return {
    schema: BACKUP_SCHEMA,
    exportedAt: nowIso(),
    note: BACKUP_NOTE,
    state: normalized,
    manifest: {
      algorithm: signature ? SIGNED_ALGORITHM : LEGACY_ALGORITHM,
      stateHash: textOr(signed.payloadSha256) || await sha256HexInParts(text, pause),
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

// The notices of a backup under way.
const BACKUP_PROGRESS = {
  waiting: '백업 중 · 저장된 기록 불러오는 중',
  building: (count) => `백업 중 · 기록 ${count}개 서명`,
  writing: '백업 중 · 파일 저장',
};

// One backup at a time: a second press while one runs does nothing, and the
// button shows as busy.
let backingUp = false;

export function isBackingUp() {
  return backingUp;
}

function setBackupBusy(busy) {
  backingUp = busy;
  const d = globalThis.document;
  const btn = d?.querySelector?.('#settingsModal [data-action="backup"]');
  if (!btn) return;
  setButtonBusy(btn, busy);
  if (!busy && btn.closest('dialog')?.open) refocusButton(btn, d);
}

// `ctx`: getState, notify, logLine.
export function backupActions(ctx) {
  const progress = (text) => ctx.notify(text, 'progress');
  return {
    backup: async () => {
      if (backingUp) return;
      setBackupBusy(true);
      try {
        const pause = pauser();
        const count = () => (Array.isArray(ctx.getState().records) ? ctx.getState().records.length : 0);
        progress(isStateLoaded() ? BACKUP_PROGRESS.building(count()) : BACKUP_PROGRESS.waiting);
        // The busy button and the notice are drawn before the work starts.
        await yieldToFrame();
        // During start-up the current state is still the empty one.
        await whenStateLoaded();
        const state = ctx.getState();
        progress(BACKUP_PROGRESS.building(count()));
        const backup = await buildBackup(state, { pause });
        const text = backupFileText(backup);
        await pause();
        const path = await saveFileDialog({
          defaultPath: backupFileName(nowIso()),
          filters: [{ name: 'JSON', extensions: ['json'] }],
        });
        if (path === null || path === undefined) {
          ctx.notify(null, 'progress');
          return;
        }
        progress(BACKUP_PROGRESS.writing);
        // Drawn before the whole file's text is handed to the host.
        await yieldToFrame();
        try {
          const written = await callNative(EXPORT_BACKUP_JSON, { args: { fileName: path, json: text } });
          ctx.notify('백업 파일 저장됨 ✅');
          ctx.logLine('backup saved', written);
        } catch (err) {
          ctx.notify('백업 저장에 실패했어요');
          ctx.logLine('backup save failed', err);
        }
      } finally {
        setBackupBusy(false);
      }
    },
  };
}

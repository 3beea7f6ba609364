// Restoring: the chosen file is checked, its state re-verified and put in place
// of the current one, which stays for six seconds behind the notice's undo.
// From the click on the button shows that the restore is under way, and the
// work gives the page back between its parts.

import { whenStateLoaded } from '../core/persistence.js';
import { keepRecordTexts } from '../core/shape.js';
import { textOr } from '../core/util.js';
import { pauser, yieldToFrame } from '../core/pause.js';
import { evaluateIntegrity, restoreCountKind, reverifyNormalizedState } from '../core/integrity.js';
import { blockedNotice, checkBackupText, NOT_A_BACKUP_NOTICE } from './check.js';
import { putAwayRefusal, restoreFileText, setRestoreBusy, showRefusal } from './restoredialog.js';

// How many restored records are verified, unsigned, foreign or faulty.
export async function restoreCounts(state, pause = pauser()) {
  const counts = { verified: 0, unsigned: 0, foreign: 0, warnings: 0 };
  for (const record of Array.isArray(state?.records) ? state.records : []) {
    counts[restoreCountKind(evaluateIntegrity(record))] += 1;
    await pause();
  }
  return counts;
}

// `sealedDuring`: records sealed while the restore ran, which it replaced too
// (its undo brings them back).
export function restoreSummaryText(legacy, c, sealedDuring = 0) {
  return `복구 완료 · ${legacy ? '레거시 백업' : '서명확인'} · 검증 ${c.verified} · 레거시 ${c.unsigned}`
    + ` · 외부 ${c.foreign} · 경고 ${c.warnings}`
    + (sealedDuring > 0 ? ` · 복구하는 동안 봉인한 기록 ${sealedDuring}건도 복구한 데이터로 바뀌었어요(되돌리기로 돌아와요)` : '');
}

// The notices of a restore under way.
const RESTORE_PROGRESS = {
  file: '복구 중 · 백업 파일 확인',
  records: (done, total) => `복구 중 · 기록 검증 ${done}/${total}`,
  saving: '복구 중 · 저장',
};
const PROGRESS_MS = 150;
const now = () => performance.now();
const RESTORE_UNDONE = '복구를 취소하고 이전 데이터로 되돌렸어요';

// `ctx`: ui, getState, update, replacing, offerUndo, notify,
// logLine, closeDialog, syncDrafts.
export function restoreActions(ctx) {
  // A second press while a restore runs would take the first one's result as
  // what its undo puts back.
  let restoring = false;
  const progress = (text) => ctx.notify(text, 'progress');
  const restoreOnce = async (run) => {
    if (restoring) return;
    restoring = true;
    putAwayRefusal();
    setRestoreBusy(true);
    progress(RESTORE_PROGRESS.file);
    try {
      // The busy button and the notice are drawn before the work starts.
      await yieldToFrame();
      await run(pauser());
    } finally {
      restoring = false;
      setRestoreBusy(false);
    }
  };
  return {
    'do-restore': () => restoreOnce(async (pause) => {
      // The records there when the restore began (once loaded): any other the
      // restore replaces was sealed while it ran.
      let began = null;
      whenStateLoaded().then(() => { began = new Set(ctx.getState().records.map((r) => r?.id)); });
      let text;
      try {
        text = await restoreFileText(pause);
      } catch (err) {
        ctx.notify('파일을 읽지 못했어요');
        ctx.logLine('restore file read error', err);
        return;
      }
      if (text === null) {
        ctx.notify('백업 파일을 먼저 선택하세요');
        return;
      }
      // The file's text lives only for its check.
      const check = await checkBackupText(textOr(text), { pause });
      text = null;
      // A refusal says why, and stays until closed.
      if (!check) {
        showRefusal(ctx, NOT_A_BACKUP_NOTICE);
        ctx.logLine('restore refused', 'backup-not-json');
        return;
      }
      if (check.refused) {
        showRefusal(ctx, check.refused);
        ctx.logLine('restore refused', check.code, check.message);
        return;
      }
      if (!check.ok && !check.legacy) {
        showRefusal(ctx, blockedNotice(check));
        ctx.logLine('restore blocked', check.code, check.message);
        return;
      }
      const total = check.state.records.length;
      progress(RESTORE_PROGRESS.records(0, total));
      // The count moves on a few times a second, not with every record.
      let shownAt = now();
      const onProgress = (done) => {
        if (done < total && now() - shownAt < PROGRESS_MS) return;
        shownAt = now();
        progress(RESTORE_PROGRESS.records(done, total));
      };
      // The check's state is normalised already.
      const next = await reverifyNormalizedState(check.state, { pause, onProgress });
      // During start-up the loaded state would replace the restored one (and
      // nothing could be saved yet): the restore takes its place after it.
      await whenStateLoaded();
      next.tab = 'cases';
      next.selectedCaseId = null;
      // What the restore replaces, for the undo: the state object itself,
      // which nothing changes once another has taken its place.
      const previous = ctx.getState();
      progress(RESTORE_PROGRESS.saving);
      await yieldToFrame();
      const counts = await restoreCounts(next, pause);
      await keepRecordTexts(next.records, pause);
      // Stored first: a restore that cannot be stored changes nothing.
      let sealedDuring = 0;
      await ctx.update(ctx.replacing(next, (ui, _next, replaced) => {
        sealedDuring = began ? replaced.records.filter((r) => !began.has(r?.id)).length : 0;
        ui.caseTab = 'list';
        ui.evidenceTab = 'write';
        ctx.syncDrafts();
      }), { save: true });
      ctx.closeDialog('restoreModal');
      ctx.offerUndo(restoreSummaryText(check.legacy, counts, sealedDuring), ctx.replacing(previous, () => ctx.syncDrafts()), () => {
        ctx.notify(RESTORE_UNDONE);
        ctx.logLine('restore undone');
      });
      ctx.logLine('restore ok', check.code, counts.verified, counts.unsigned, counts.foreign, counts.warnings);
    }),
  };
}

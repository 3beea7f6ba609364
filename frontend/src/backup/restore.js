// Restoring: the chosen file is checked, its state re-verified and put in place
// of the current one, which stays for six seconds behind the notice's undo.

import { saveState, whenStateLoaded } from '../core/state.js';
import { textOr } from '../core/util.js';
import { evaluateIntegrity, restoreCountKind, reverifyNormalizedState } from '../core/integrity.js';
import { checkBackupText } from './check.js';
import { restoreFileText } from './restoredialog.js';

// How many restored records are verified, unsigned, foreign or faulty.
export function restoreCounts(state) {
  const counts = { verified: 0, unsigned: 0, foreign: 0, warnings: 0 };
  for (const record of Array.isArray(state?.records) ? state.records : []) {
    counts[restoreCountKind(evaluateIntegrity(record))] += 1;
  }
  return counts;
}

export function restoreSummaryText(legacy, c) {
  return `복구 완료 · ${legacy ? '레거시 백업' : '서명확인'} · 검증 ${c.verified} · 레거시 ${c.unsigned}`
    + ` · 외부 ${c.foreign} · 경고 ${c.warnings}`;
}

// `ctx`: ui, getState, replaceState, render, showToast, showUndoToast,
// logLine, closeDialog, syncDrafts.
export function restoreActions(ctx) {
  // A second press while a restore runs would take the first one's result as
  // what its undo puts back.
  let restoring = false;
  const restoreOnce = async (run) => {
    if (restoring) return;
    restoring = true;
    try {
      await run();
    } finally {
      restoring = false;
    }
  };
  return {
    'do-restore': () => restoreOnce(async () => {
      let text;
      try {
        text = await restoreFileText();
      } catch (err) {
        ctx.showToast('파일을 읽지 못했어요');
        ctx.logLine('restore file read error', err);
        return;
      }
      // The file's text lives only for its check.
      const check = await checkBackupText(textOr(text));
      text = null;
      if (!check) {
        ctx.showToast('백업 파일을 먼저 선택하세요');
        return;
      }
      if (check.refused) {
        ctx.showToast(check.refused);
        ctx.logLine('restore refused', check.code, check.message);
        return;
      }
      if (!check.ok && !check.legacy) {
        ctx.showToast('복구 중단 · 서명 검증 실패');
        ctx.logLine('restore blocked', check.code, check.message);
        return;
      }
      // The check's state is normalised already.
      const next = await reverifyNormalizedState(check.state);
      // During start-up the loaded state would replace the restored one (and
      // nothing could be saved yet): the restore takes its place after it.
      await whenStateLoaded();
      next.tab = 'cases';
      next.selectedCaseId = null;
      // What the restore replaces, for the undo: the state object itself,
      // which nothing changes once another has taken its place.
      const previous = ctx.getState();
      // Stored first: a restore that cannot be stored changes nothing.
      await saveState(next);
      ctx.ui.caseTab = 'list';
      ctx.ui.evidenceTab = 'write';
      ctx.replaceState(next);
      ctx.syncDrafts();
      ctx.render();
      ctx.closeDialog('restoreModal');
      const counts = restoreCounts(next);
      ctx.showUndoToast(restoreSummaryText(check.legacy, counts), async () => {
        await saveState(previous);
        ctx.replaceState(previous);
        ctx.syncDrafts();
        ctx.render();
        ctx.showToast('복구 완료');
        ctx.logLine('restore undone');
      });
      ctx.logLine('restore ok', check.code, counts.verified, counts.unsigned, counts.foreign, counts.warnings);
    }),
  };
}

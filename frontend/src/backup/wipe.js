// Deleting all data (undoable for six seconds) and loading the built-in sample
// data in place of the current data.

import { WIPE_UNFINISHED, samplePackUrl, whenStateLoaded, wipeState } from '../core/persistence.js';
import { WIPE_UNFINISHED_NOTICE } from '../core/storenotices.js';
import { defaultState, normalizeState } from '../core/shape.js';
import { deepCopy } from '../core/util.js';

async function fetchSamplePack(url = samplePackUrl) {
  const res = await fetch(url, { cache: 'no-store' });
  if (!res.ok) throw new Error(`sample fetch failed: ${res.status}`);
  return res.json();
}

// `ctx`: ui, getState, update, replacing, offerUndo, notify,
// confirmDialog, logLine, syncDrafts.
export function wipeActions(ctx) {
  return {
    wipe: async () => {
      if (!(await ctx.confirmDialog('모든 데이터를 삭제할까요?'))) return;
      // A wipe during start-up waits for the stored state, which it removes.
      await whenStateLoaded();
      const copy = deepCopy(ctx.getState());
      const wiped = await wipeState();
      const next = defaultState();
      next.tab = 'cases';
      ctx.update(ctx.replacing(next, (ui) => {
        ui.caseTab = 'create';
        ui.evidenceTab = 'write';
        ui.settingsOpen = false;
        ctx.syncDrafts();
      }));
      // "전체 삭제됨" only once no record or case entry is left in the store.
      ctx.offerUndo(wiped === WIPE_UNFINISHED ? WIPE_UNFINISHED_NOTICE : '전체 삭제됨', ctx.replacing(copy, () => ctx.syncDrafts()));
      ctx.logLine('wipe all');
    },
    'load-sample': async () => {
      if (!(await ctx.confirmDialog('샘플 데이터를 불러올까요?(현재 데이터는 샘플로 덮어써집니다)'))) return;
      try {
        const next = normalizeState(await fetchSamplePack());
        await whenStateLoaded();
        next.tab = 'records';
        next.selectedCaseId = null;
        await ctx.update(ctx.replacing(next, () => ctx.syncDrafts()), { save: true });
        ctx.notify('샘플 데이터를 불러왔어요 ✅');
        ctx.logLine('sample loaded');
      } catch (err) {
        ctx.logLine('sample load failed', err);
        // A failed save has its own notice.
        if (!err?.shown) ctx.notify('샘플 불러오기에 실패했어요');
      }
    },
  };
}

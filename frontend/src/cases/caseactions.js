// Actions on whole cases: open, close, delete (with undo), the sub-tabs, taking
// a record out of the open case, and the case's own step log and guides.

import { fromLocalInput, makeId, nowIso, setMember, textOr } from '../core/util.js';
import { adviseForCase } from './ranking.js';

const trim = (v) => textOr(v).trim();
const own = (obj, key) => obj !== null && typeof obj === 'object' && Object.prototype.hasOwnProperty.call(obj, key);

function caseTabOf(value) {
  const t = textOr(value);
  return t === 'list' || t === 'print' ? t : 'create';
}

function findById(list, id) {
  return (Array.isArray(list) ? list : []).find((x) => x && x.id === id) || null;
}

// The case under `id` in `state` as it is now, or null.
function caseIn(state, id) {
  const cases = state?.cases;
  return cases && typeof cases === 'object' && own(cases, id) ? cases[id] : null;
}

// Changes of one case (and of one of its guides), found by id in the state
// the change runs on: a change or an undo that runs after the state was
// replaced acts on the case as it is then, and one that finds it gone
// changes nothing (false).
const onCase = (caseId, fn) => (_ui, state) => {
  const c = caseIn(state, caseId);
  return c ? fn(c) : false;
};
const onAdvisor = (caseId, advisorId, fn) => (_ui, state) => {
  const c = caseIn(state, caseId);
  const a = c ? findById(c.advisors, advisorId) : null;
  return a ? fn(a, c) : false;
};

// `ctx` is the shell's context; its drafts.step is the step log's form state.
export function caseActions(ctx) {
  const stepDraft = ctx.drafts.step;
  const ui = ctx.ui;
  const casesOf = (state) => {
    if (!state.cases || typeof state.cases !== 'object') state.cases = {};
    return state.cases;
  };

  return {
    'switch-case-tab': async (el) => {
      ctx.update((ui, state) => {
        ui.caseTab = caseTabOf(el?.dataset?.caseTab);
        state.tab = 'cases';
      });
      ctx.logLine('case tab ->', ui.caseTab);
    },
    'select-case': async (el) => {
      const id = el?.dataset?.id;
      if (!id || !caseIn(ctx.getState(), id)) return;
      await ctx.update((ui, state) => {
        state.selectedCaseId = id;
        state.tab = 'cases';
        ui.caseTab = 'list';
      }, { save: true });
      ctx.logLine('case selected', id);
    },
    'clear-case': async () => {
      await ctx.update((ui, state) => {
        state.selectedCaseId = null;
        ui.qTimeline = '';
        ui.caseTab = 'list';
      }, { save: true });
      ctx.logLine('case cleared');
    },
    'delete-case': async (el) => {
      const id = el?.dataset?.id;
      if (!id || !caseIn(ctx.getState(), id)) return;
      if (!(await ctx.confirmDialog('이 사건을 삭제할까요?'))) return;
      if (!caseIn(ctx.getState(), id)) return;
      let removed = null;
      await ctx.update((_ui, state) => {
        const cases = casesOf(state);
        removed = cases[id];
        delete cases[id];
        if (state.selectedCaseId === id) state.selectedCaseId = null;
      }, { save: true });
      ctx.offerUndo('사건 삭제됨', (_ui, state) => { setMember(casesOf(state), id, removed); });
      ctx.logLine('case deleted', id);
    },
    'remove-record-from-case': async (el) => {
      const c = ctx.requireOpenCase();
      if (!c) return;
      const id = el?.dataset?.id;
      if (!id) return;
      if (!(await ctx.confirmDialog('이 증거를 이 사건에서 뺄까요? (증거 자체가 삭제되진 않아요)'))) return;
      let before = [];
      const changed = await ctx.update(onCase(c.id, (now) => {
        before = Array.isArray(now.recordIds) ? [...now.recordIds] : [];
        now.recordIds = before.filter((x) => textOr(x) !== id);
      }), { save: true });
      if (changed === false) return;
      ctx.offerUndo('묶음에서 제외됨', onCase(c.id, (now) => { now.recordIds = [...before]; }));
      ctx.logLine('removed from case', id);
    },
    'add-step': async () => {
      const c = ctx.requireOpenCase();
      if (!c) return;
      const name = trim(stepDraft.name);
      const note = trim(stepDraft.note);
      if (!name || !note) {
        ctx.notify('단계/내용은 필수예요');
        return;
      }
      const step = { id: makeId('STEP'), ts: fromLocalInput(stepDraft.ts), name, note, text: '', place: '', owner: '', lv: '' };
      const added = await ctx.update(onCase(c.id, (now) => {
        if (!Array.isArray(now.steps)) now.steps = [];
        now.steps.push(step);
        stepDraft.name = '';
        stepDraft.note = '';
        ctx.flashStep(step.id);
      }), { save: true });
      if (added === false) return;
      ctx.notify('내 조치 로그 추가됨');
      ctx.logLine('step added', step.id);
    },
    'delete-step': async (el) => {
      const c = ctx.requireOpenCase();
      const id = el?.dataset?.id;
      if (!c || !id) return;
      if (!(await ctx.confirmDialog('이 단계를 삭제할까요?'))) return;
      if (!findById(c.steps, id)) return;
      let step = null;
      const changed = await ctx.update(onCase(c.id, (now) => {
        step = findById(now.steps, id);
        if (!step) return false;
        now.steps = now.steps.filter((s) => s !== step);
        return undefined;
      }), { save: true });
      if (changed === false) return;
      ctx.offerUndo('단계 삭제됨', onCase(c.id, (now) => {
        if (!Array.isArray(now.steps)) now.steps = [];
        now.steps.push(step);
      }));
      ctx.logLine('step deleted', id);
    },
    'regen-advisors': async () => {
      const c = ctx.requireOpenCase();
      if (!c) return;
      if (!(await ctx.confirmDialog('대응 가이드를 현재 규칙으로 다시 생성할까요? (숨긴 대응 가이드은 사라져요)'))) return;
      const records = ctx.getState().records;
      const advisors = await adviseForCase(c, Array.isArray(records) ? records : []);
      const changed = await ctx.update(onCase(c.id, (now) => {
        now.advisors = Array.isArray(advisors) ? advisors : [];
      }), { save: true });
      if (changed === false) return;
      ctx.notify('대응 가이드 재생성됨');
      ctx.logLine('advisors regenerated');
    },
    'toggle-advisor-done': async (el) => {
      const c = ctx.requireOpenCase();
      const id = el?.dataset?.id;
      if (!c || !id) return;
      let done = false;
      const changed = await ctx.update(onAdvisor(c.id, id, (a) => {
        a.state = a.state === 'done' ? 'active' : 'done';
        done = a.state === 'done';
      }), { save: true });
      if (changed === false) return;
      ctx.notify(done ? '완료 처리' : '다시 열기');
      ctx.logLine('advisor toggled', id);
    },
    'dismiss-advisor': async (el) => {
      const c = ctx.requireOpenCase();
      const id = el?.dataset?.id;
      if (!c || !id) return;
      let was;
      const changed = await ctx.update(onAdvisor(c.id, id, (a) => {
        was = a.state;
        a.state = 'dismissed';
      }), { save: true });
      if (changed === false) return;
      ctx.offerUndo('대응 가이드 숨김', onAdvisor(c.id, id, (a) => { a.state = was; }));
      ctx.logLine('advisor dismissed', id);
    },
    'advisor-to-step': async (el) => {
      const c = ctx.requireOpenCase();
      const id = el?.dataset?.id;
      if (!c || !id) return;
      const a = findById(c.advisors, id);
      if (!a) return;
      const step = {
        id: makeId('STEP'),
        ts: textOr(a.ts) || nowIso(),
        name: Array.from(`대응 가이드: ${textOr(a.title)}`).slice(0, 60).join(''),
        note: textOr(a.body),
        text: '', place: '', owner: '', lv: '',
      };
      const changed = await ctx.update(onAdvisor(c.id, id, (now, open) => {
        if (!Array.isArray(open.steps)) open.steps = [];
        open.steps.push(step);
        now.state = 'done';
        ctx.flashStep(step.id);
      }), { save: true });
      if (changed === false) return;
      ctx.notify('내 조치 로그로 저장됨');
      ctx.logLine('advisor -> step', id, step.id);
    },
    'open-case-create': async () => {
      ctx.update((ui, state) => {
        state.tab = 'cases';
        ui.caseTab = 'create';
      }, { save: 'after-show' }).catch((err) => ctx.logLine('ERROR', err));
      ctx.logLine('case create section open');
    },
    'close-case-create': async () => {
      ctx.update((ui) => {
        ui.caseCreateOpen = false;
        ctx.closeDialog('caseCreateModal');
      });
    },
    'case-created-close': async () => {
      ctx.closeDialog('caseCreatedModal');
    },
    'case-created-open': async () => {
      ctx.closeDialog('caseCreatedModal');
      ctx.update((ui, state) => {
        state.tab = 'cases';
        ui.caseTab = 'list';
      }, { save: 'after-show' }).catch((err) => ctx.logLine('ERROR', err));
    },
  };
}


// The case-create form: the setters of its draft, its markup and the actions
// that add parties and start a case. The draft is the page's (ctx.drafts.case).

import { escapeHtml, fromLocalInput, makeId, nowIso, setMember, textOr } from '../core/util.js';
import { isStateLoaded } from '../core/persistence.js';
import {
  ACTOR_TYPE_CHOICES, actorTypeLabel, canonicalActorType, namePicker, partyTitle, selectOptions,
} from '../core/vocab.js';
import { addActor, DEFAULT_MAX_RESULTS, MAX_RESULTS_LIMIT, OTHER_NAME_CHOICE } from '../core/cases.js';
import { caseStatuses } from '../core/shape.js';
import { newCaseDraft, replaceMembers } from '../core/drafts.js';
import { createCaseWithAdvice, defaultCaseTitle } from './ranking.js';
import { BUSY_ATTRS, setButtonBusy } from '../shell/busy.js';

const trim = (v) => textOr(v).trim();

const NAME_PLACEHOLDER = '이름(예: 학생1 / 1번 모 / 교장 / 김OO)';
const NEED_PARTY_TITLE = '관련자를 1명 이상 추가해야 시작할 수 있어요';
const PERIOD_REVERSED = '기간 종료가 기간 시작보다 앞서요. 기간을 다시 확인해 주세요.';

function resetCaseDraft(d) {
  return replaceMembers(d, newCaseDraft());
}

// Start-up, restore and wipe bring the draft's labels back in line.
export function syncCaseDraft(d) {
  d.addNameChoice = OTHER_NAME_CHOICE;
  if (!d.addTypeText) d.addTypeText = actorTypeLabel(d.addType);
  if (!d.sensFilterText) d.sensFilterText = textOr(d.sensFilter);
  if (!d.statusText) d.statusText = textOr(d.status);
}

// One create runs at a time: a second press while the ranking runs does
// nothing, and the button shows as busy.
let createPending = false;

export function isCreatePending() {
  return createPending;
}

// The form's fields; each setter returns true when the form has to be drawn
// again.
const caseDraftSetters = {
  title: (d, v) => { d.title = v; },
  query: (d, v) => { d.query = v; },
  timeFrom: (d, v) => { d.timeFrom = v; },
  timeTo: (d, v) => { d.timeTo = v; },
  maxResults: (d, v) => {
    const n = Number(v);
    d.maxResults = textOr(v).trim() === '' || !Number.isFinite(n) || n === 0
      ? DEFAULT_MAX_RESULTS : Math.min(MAX_RESULTS_LIMIT, Math.max(1, n));
  },
  sensFilterText: (d, v) => {
    d.sensFilterText = v;
    const t = textOr(v).trim();
    if (t === 'any' || t === '전체') d.sensFilter = 'any';
    else if (/^LV[1-5]$/.test(t)) d.sensFilter = t;
  },
  statusText: (d, v) => {
    d.statusText = v;
    const t = textOr(v).trim();
    if (caseStatuses.includes(t)) d.status = t;
  },
  addTypeText: (d, v) => {
    d.addType = canonicalActorType(v);
    d.addTypeText = actorTypeLabel(d.addType);
    return true;
  },
  addNameOther: (d, v) => {
    d.addNameChoice = OTHER_NAME_CHOICE;
    d.addNameOther = v;
  },
  onlyMainActor: (d, v) => { d.onlyMainActor = v === 'true'; },
};

// Writes one field of the draft; an unknown field is ignored. True when the
// form has to be drawn again.
export function applyCaseDraftField(d, field, value) {
  if (!Object.prototype.hasOwnProperty.call(caseDraftSetters, field)) return false;
  return caseDraftSetters[field](d, value) === true;
}

const field = (name) => `data-action="draft-case" data-field="${name}"`;

function partyChips(actors) {
  const list = Array.isArray(actors) ? actors : [];
  if (!list.length) {
    return '<div class="muted caseActorEmpty">관련자가 없으면 <b>직접입력</b> / 없음을 추가해 주세요.</div>';
  }
  const chips = list.map((p, idx) => `<span class="chip">${escapeHtml(partyTitle(p))}`
    + `<button type="button" class="chipX" data-action="remove-case-actor" data-idx="${idx}" title="삭제" aria-label="삭제">×</button></span>`);
  return `<div class="chips caseActorChips">${chips.join('')}</div>`;
}

export function buildCaseForm(d) {
  const typeLabel = d.addTypeText || '학생';
  const hasParty = Array.isArray(d.actors) && d.actors.length > 0;
  let startAttrs = '';
  if (!hasParty) startAttrs = ` disabled aria-disabled="true" title="${escapeHtml(NEED_PARTY_TITLE)}"`;
  else if (createPending) startAttrs = ` ${BUSY_ATTRS}`;
  return '<div class="caseCreateForm">'
    + '<div class="hint helperBox caseCreateHint"><b>사용법:</b> 누구의 기록을 모을지 선택하면 AI가 해당 인물과 관련된 증거를 우선적으로 찾아옵니다.</div>'
    + '<div class="field highlight highlight-section caseActorField"><span class="label">① 누구의 기록을 모을까요? (필수)</span>'
    + '<label class="miniToggle checkRow" title="체크하면 증거에서 주요인물로 추가한 사람의 기록만 모아요.">'
    + `<input type="checkbox" ${field('onlyMainActor')}${d.onlyMainActor ? ' checked' : ''} /> <span>원하는 주요인물 기록만 모으려면 체크</span></label>`
    + '<div class="rowInline caseActorRow">'
    + `<select class="caseActorType" aria-label="관련자 유형" ${field('addTypeText')}>${selectOptions(ACTOR_TYPE_CHOICES, typeLabel)}</select>`
    + namePicker(typeLabel, d.addNameOther, 'draft-case', 'addNameOther', NAME_PLACEHOLDER, 'aria-label="관련자 이름"')
    + '<button type="button" class="btn" data-action="add-case-actor">추가</button></div>'
    + partyChips(d.actors)
    + '</div>'
    + '<label class="field"><span class="label">② 어떤 사건인가요? (요약/키워드)</span>'
    + `<textarea rows="3" placeholder="예: 복도에서 언쟁, 급식실 안전사고 등 (비워두면 인물 중심으로만 찾습니다)" ${field('query')}>${escapeHtml(d.query)}</textarea></label>`
    + '<details class="metaMore caseOptions"><summary>옵션: 기간 및 제목 직접 설정</summary>'
    + '<div class="rowInline casePeriodRow">'
    + `<label class="field compact"><span class="label">기간 시작</span><input type="datetime-local" value="${escapeHtml(d.timeFrom)}" ${field('timeFrom')} /></label>`
    + `<label class="field compact"><span class="label">기간 종료</span><input type="datetime-local" value="${escapeHtml(d.timeTo)}" ${field('timeTo')} /></label>`
    + '</div>'
    + `<label class="field"><span class="label">사건 제목 (비워두면 자동 생성)</span><input type="text" value="${escapeHtml(d.title)}" placeholder="예: 3학년 복도 언쟁 민원" ${field('title')} /></label>`
    + '</details>'
    + '<hr />'
    + '<div class="rowInline caseCreateActions">'
    + `<button type="button" id="btnCreateCase" class="btn primary" data-action="create-case"${startAttrs}>사건 기록 시작</button>`
    + '<button type="button" class="btn" data-action="clear-case-draft">초기화</button>'
    + '</div></div>';
}

function setStartBusy(busy, d) {
  const btn = globalThis.document?.getElementById('btnCreateCase');
  if (!btn) return;
  const hasParty = d.actors.length > 0;
  setButtonBusy(btn, busy, !hasParty);
}

// The create input from the draft: title (or the default one), parties,
// query, the period as ISO UTC (empty when a bound is empty).
function createInputFromDraft(d) {
  const query = trim(d.query);
  const actors = (Array.isArray(d.actors) ? d.actors : []).map((p) => ({ type: p.type, name: p.name }));
  const bound = (v) => (trim(v) ? fromLocalInput(v) : '');
  return {
    title: trim(d.title) || defaultCaseTitle(actors, query),
    actors,
    query,
    timeFromISO: bound(d.timeFrom),
    timeToISO: bound(d.timeTo),
    sensFilter: 'any',
    status: '진행중',
    maxResults: d.maxResults,
    onlyMainActor: d.onlyMainActor === true,
  };
}

// Both bounds set and the end before the start: no record could be inside.
function periodReversed(input) {
  const from = Date.parse(textOr(input?.timeFromISO));
  const to = Date.parse(textOr(input?.timeToISO));
  return Number.isFinite(from) && Number.isFinite(to) && to < from;
}

export function builderActions(ctx) {
  const d = ctx.drafts.case;
  return {
    'add-case-actor': async () => {
      const label = trim(d.addTypeText);
      d.addType = canonicalActorType(label);
      d.addTypeText = actorTypeLabel(d.addType);
      const name = trim(d.addNameOther);
      if (!label || !name) {
        ctx.notify('Actor 정보를 입력하세요');
        return;
      }
      ctx.update(() => {
        d.addNameChoice = OTHER_NAME_CHOICE;
        d.actors = addActor(d.actors, { type: d.addType, name });
        d.addNameOther = '';
      });
      ctx.notify('Actor 추가');
    },
    'remove-case-actor': async (el) => {
      const raw = el?.dataset?.idx;
      const idx = raw === undefined ? -1 : Number(raw);
      ctx.update(() => {
        if (Number.isInteger(idx) && idx >= 0 && idx < d.actors.length) {
          d.actors = d.actors.filter((_, i) => i !== idx);
        }
      });
    },
    'clear-case-draft': async () => {
      ctx.update(() => { resetCaseDraft(d); });
    },
    'create-case': async () => {
      if (createPending) return;
      if (!Array.isArray(d.actors) || !d.actors.length) {
        ctx.notify('Actor를 1명 이상 추가한 뒤 시작할 수 있어요');
        return;
      }
      const input = createInputFromDraft(d);
      if (periodReversed(input)) {
        ctx.notify(PERIOD_REVERSED);
        return;
      }
      // Before start-up has loaded the stored state there are no records to
      // rank and nothing could be stored; a case made now would vanish.
      if (!isStateLoaded()) throw new Error('stored state is not loaded yet');
      createPending = true;
      setStartBusy(true, d);
      try {
        const records = ctx.getState().records;
        const made = await createCaseWithAdvice(input, Array.isArray(records) ? records : [], () => makeId('CASE'), nowIso);
        if (made.error) {
          ctx.notify(made.error);
          return;
        }
        const c = made.caseItem;
        // Stored first; a failed save takes the page back to the stored state
        // and the form keeps its values.
        await ctx.update((_ui, state) => {
          setMember(state.cases, c.id, c);
          state.selectedCaseId = c.id;
          state.tab = 'cases';
        }, { save: true, render: 'none' });
        ctx.update((ui) => {
          ui.caseTab = 'list';
          ui.caseCreateOpen = false;
          resetCaseDraft(d);
          createPending = false;
        });
        ctx.notify('생성 완료 ✅');
        ctx.logLine('case created', c.id, made.pickedCount);
      } finally {
        createPending = false;
        setStartBusy(false, d);
      }
    },
  };
}

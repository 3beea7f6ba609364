// The add-records dialog: every record not yet in the case, ranked by the
// engine, with three filters and ticks that survive filtering.

import { escapeHtml, formatDateTime, setMember, textOr, truncateText } from '../core/util.js';
import { matchesQuery, partyTitle, placeLabel, PLACES, optionMarkup } from '../core/vocab.js';
import { datalistMarkup, markup } from '../shell/markup.js';
import { sizeBoxes } from '../shell/boxsizes.js';
import { caseById, caseRecordIds, selectedCase } from '../core/cases.js';
import { addRecordsToCase, rankUpdateCandidates } from './ranking.js';

const trim = (v) => textOr(v).trim();
const collator = new Intl.Collator();

// The list is drawn a part at a time: laying out thousands of entries at once
// costs more than ranking them. More follow as the end comes into view.
const UPDATE_LIST_PART = 200;
let listLimit = UPDATE_LIST_PART;

export function resetUpdateListLimit() {
  listLimit = UPDATE_LIST_PART;
}

const FILTERS = ['updFilterActor', 'updFilterPlace', 'updFilterKeyword'];
const DRAFTS = ['updFilterActorDraft', 'updFilterPlaceDraft', 'updFilterKeywordDraft'];

function clearUpdateFilters(ui) {
  for (const key of [...FILTERS, ...DRAFTS]) ui[key] = '';
  resetUpdateListLimit();
}

// Every close path of the dialog; its reset in the shell's dialogs' table.
export function resetCaseUpdate(ui) {
  ui.updateCaseId = null;
  ui.updateCandidatesForCaseId = null;
  ui.updateCandidates = null;
  ui.updateCandidatesLoading = false;
  ui.updatePickIds = [];
  clearUpdateFilters(ui);
}

// Entries: the records not in the case with the candidates' scores; filtered;
// higher score first, then later time.
export function updateEntries(state, ui) {
  const c = caseById(state, ui.updateCaseId);
  const inCase = new Set(c ? caseRecordIds(c) : []);
  const byId = new Map();
  for (const cand of Array.isArray(ui.updateCandidates) ? ui.updateCandidates : []) {
    if (cand && !byId.has(cand.id)) byId.set(cand.id, cand);
  }
  const all = (Array.isArray(state.records) ? state.records : [])
    .filter((r) => r && typeof r === 'object' && !inCase.has(textOr(r.id)))
    .map((record) => {
      const cand = byId.get(textOr(record.id));
      const score = cand && typeof cand.score === 'number' && Number.isFinite(cand.score) ? cand.score : 0;
      return { record, score, rank: cand ? cand.rank : null, reasons: cand && Array.isArray(cand.reasons) ? cand.reasons : [] };
    });
  const actorQ = trim(ui.updFilterActor);
  const placeQ = trim(ui.updFilterPlace);
  const keywordQ = trim(ui.updFilterKeyword);
  const filtering = Boolean(actorQ || placeQ || keywordQ);
  const shown = all.filter(({ record: r }) => {
    const title = partyTitle(r.actor);
    if (actorQ && !matchesQuery(title, actorQ)) return false;
    if (placeQ && textOr(r.place) !== placeQ) return false;
    if (keywordQ) {
      const hay = [textOr(r.summary), title, placeLabel(r.place, r.placeOther), textOr(r.ts)].join(' ');
      if (!matchesQuery(hay, keywordQ)) return false;
    }
    return true;
  });
  shown.sort((a, b) => {
    if (Math.abs(a.score - b.score) > 0.01) return b.score - a.score;
    const x = textOr(a.record.ts);
    const y = textOr(b.record.ts);
    return x < y ? 1 : x > y ? -1 : 0;
  });
  return { caseItem: c, all, shown, filtering };
}

function entryMarkup(e, picks) {
  const r = e.record;
  const id = textOr(r.id);
  const tags = [];
  if (e.score > 0) tags.push(markup.tag(`#${e.rank ?? '?'} 점수 ${e.score.toFixed(2)}`, 'tag butter'));
  for (const reason of e.reasons) tags.push(markup.tag(reason, 'tag aiReason'));
  tags.push(markup.tag(truncateText(partyTitle(r.actor), 18)));
  tags.push(markup.tag(placeLabel(r.place, r.placeOther)));
  return '<label class="item pickItem">'
    + `<input type="checkbox" class="chk" name="caseUpdPick" value="${escapeHtml(id)}" data-action="toggle-update-pick" data-field="pick"${picks.has(id) ? ' checked' : ''} />`
    + '<div class="pickBody">'
    + markup.tags(tags)
    + `<div class="itemTitle">${escapeHtml(r.summary)}</div>`
    + `<div class="muted">${escapeHtml(formatDateTime(r.ts))}</div>`
    + '</div></label>';
}

// Closed (no case asked for), the dialog is empty: its list is built when it
// opens, so other renders neither rank through every record nor keep a
// hidden list of them.
export function caseUpdateDialog(state, ui) {
  if (ui.updateCaseId == null) return markup.modal('caseUpdateModal', '', '', 'modal caseUpdateModal');
  const { caseItem, all, shown, filtering } = updateEntries(state, ui);
  const loading = ui.updateCandidatesLoading
    ? '<span class="muted small candidatesLoading">(AI 점수 계산 중...)</span>' : '';
  const sub = caseItem ? truncateText(caseItem.title, 40) : '기록 추가';
  const head = '<div class="modalHead"><div><div class="h2" role="heading" aria-level="2">기록 추가</div>'
    + `<div class="muted">${escapeHtml(sub)}${loading}</div></div>`
    + '<div class="rowInline">'
    + markup.btn('닫기', 'close-case-update')
    + markup.btn('선택한 항목 추가', 'apply-case-update', '', 'btn primary')
    + '</div></div>';
  const actors = [...new Set(all.map((e) => partyTitle(e.record.actor)))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  const placeDraft = textOr(ui.updFilterPlaceDraft);
  const places = optionMarkup('', '전체', placeDraft) + PLACES.map((p) => optionMarkup(p, p, placeDraft)).join('');
  const count = filtering ? `필터 <b>${shown.length}</b>/${all.length}` : `총 <b>${all.length}</b>개`;
  const K = 'data-action="draft-update-filters"';
  const filters = '<div class="card sideCard memoFilterCard compactFilterCard"><div class="rowInline memoFilterRow">'
    + '<label class="srOnly" for="updActor">주체</label>'
    + `<input type="text" id="updActor" class="mfInput" placeholder="주체" list="dlUpdateActor" value="${escapeHtml(ui.updFilterActorDraft)}" ${K} data-field="actor" />`
    + '<label class="srOnly" for="updPlace">장소</label>'
    + `<select id="updPlace" class="mfSelect" ${K} data-field="place">${places}</select>`
    + '<label class="srOnly" for="updKw">키워드</label>'
    + `<input type="text" id="updKw" class="mfInput" placeholder="키워드" value="${escapeHtml(ui.updFilterKeywordDraft)}" ${K} data-field="keyword" />`
    + `<div class="muted updCount">${count}</div>`
    + markup.btn('적용', 'apply-update-filters', 'title="Enter로도 적용할 수 있어요"')
    + markup.btn('초기화', 'clear-update-filters')
    + `</div>${datalistMarkup('dlUpdateActor', actors)}</div>`;
  const picks = new Set(Array.isArray(ui.updatePickIds) ? ui.updatePickIds : []);
  const drawn = shown.slice(0, listLimit);
  const more = shown.length > drawn.length ? '<div class="pickMore" id="caseUpdMore" aria-hidden="true"></div>' : '';
  const list = shown.length
    ? `<div class="pickList">${drawn.map((e) => entryMarkup(e, picks)).join('')}${more}</div>`
    : markup.empty('추가할 수 있는 증거가 없어요.', 140);
  return markup.modal('caseUpdateModal', head, `<div class="caseUpdateBody">${filters}${list}</div>`, 'modal caseUpdateModal');
}

let moreObserver = null;

// Draws the next part of the list in place of the end marker.
export function drawMoreUpdateEntries(state, ui, doc = globalThis.document) {
  const marker = doc?.getElementById('caseUpdMore');
  if (!marker) return false;
  const { shown } = updateEntries(state, ui);
  const picks = new Set(Array.isArray(ui.updatePickIds) ? ui.updatePickIds : []);
  const next = shown.slice(listLimit, listLimit + UPDATE_LIST_PART);
  listLimit += UPDATE_LIST_PART;
  marker.insertAdjacentHTML('beforebegin', next.map((e) => entryMarkup(e, picks)).join(''));
  sizeBoxes(marker.parentNode);
  if (listLimit >= shown.length) marker.remove();
  return true;
}

// After every drawing: watch the end marker of the open dialog's list.
export function watchUpdateList(getState, ui, doc = globalThis.document) {
  if (moreObserver) moreObserver.disconnect();
  moreObserver = null;
  const marker = doc?.getElementById('caseUpdMore');
  const View = globalThis.IntersectionObserver;
  if (!marker || typeof View !== 'function') return;
  moreObserver = new View((seen) => {
    if (!seen.some((e) => e.isIntersecting)) return;
    const observer = moreObserver;
    drawMoreUpdateEntries(getState(), ui, doc);
    const nextMarker = doc.getElementById('caseUpdMore');
    observer.disconnect();
    if (nextMarker) observer.observe(nextMarker);
  }, { root: doc.getElementById('caseUpdateModal'), rootMargin: '600px' });
  moreObserver.observe(marker);
}

// The loading renders are soft: they do not tear an input method's
// composition or the focus out of a filter field, since a finished ranking
// can land while one types.
export function addRecordsActions(ctx) {
  const ui = ctx.ui;

  // A change: puts the dialog in its loading state for the case under
  // `caseId`; the case, or null (and nothing changed) when there is none.
  function startLoading(caseId) {
    const c = caseById(ctx.getState(), caseId);
    if (c) {
      ui.updateCandidatesLoading = true;
      ui.updateCandidatesForCaseId = caseId;
      ui.updateCandidates = null;
    }
    return c;
  }

  // Ranks the candidates of `c`, the case under `caseId` in its loading state.
  async function rankCandidates(c, caseId) {
    let result;
    let failed = null;
    try {
      const records = ctx.getState().records;
      result = await rankUpdateCandidates(c, Array.isArray(records) ? records : []);
    } catch (err) {
      failed = err;
    }
    // A dialog closed or opened for another case meanwhile keeps its own state.
    if (ui.updateCaseId !== caseId || ui.updateCandidatesForCaseId !== caseId) return;
    ctx.update((now) => {
      if (failed) {
        now.updateCandidates = [];
        ctx.logLine('update candidates failed', failed);
      } else {
        now.updateCandidates = result;
      }
      now.updateCandidatesLoading = false;
    }, { render: 'soft' });
  }

  // `drawn`: the caller has already drawn the dialog in its loading state.
  async function loadUpdateCandidates(caseId, { drawn = false } = {}) {
    const c = ctx.update(() => startLoading(caseId) || false, { render: drawn ? 'none' : 'soft' });
    if (!c) return;
    await rankCandidates(c, caseId);
  }

  // Drawn once, already in its loading state: with thousands of records every
  // drawing of the list costs as much as the ranking itself.
  function openCaseUpdate(caseId) {
    const c = ctx.update((now) => {
      now.updateCaseId = caseId;
      now.qUpdate = '';
      now.updatePickIds = [];
      clearUpdateFilters(now);
      return startLoading(caseId);
    });
    ctx.openDialog('caseUpdateModal');
    return c ? rankCandidates(c, caseId) : Promise.resolve();
  }

  const actions = {
    'open-case-update': async () => {
      const c = ctx.requireOpenCase();
      if (!c) return;
      openCaseUpdate(c.id);
      ctx.logLine('case update modal open');
    },
    'close-case-update': async () => {
      ctx.update((now) => {
        resetCaseUpdate(now);
        ctx.closeDialog('caseUpdateModal');
      });
    },
    'apply-update-filters': async () => {
      ctx.update((now) => {
        now.updFilterActor = textOr(now.updFilterActorDraft);
        now.updFilterPlace = textOr(now.updFilterPlaceDraft);
        now.updFilterKeyword = textOr(now.updFilterKeywordDraft);
        resetUpdateListLimit();
      });
      ctx.logLine('update filters applied');
    },
    'clear-update-filters': async () => {
      ctx.update((now) => { clearUpdateFilters(now); });
      ctx.logLine('update filters cleared');
    },
    'apply-case-update': async () => {
      const caseId = ui.updateCaseId;
      const c = caseById(ctx.getState(), caseId);
      if (!c) {
        ctx.notify('사건을 찾을 수 없어요');
        return;
      }
      let ids = Array.isArray(ui.updatePickIds) ? [...ui.updatePickIds] : [];
      if (!ids.length) {
        const boxes = globalThis.document?.querySelectorAll('#caseUpdateModal input[name="caseUpdPick"]') || [];
        ids = Array.from(boxes).filter((b) => b.checked && trim(b.value)).map((b) => trim(b.value));
      }
      if (!ids.length) {
        ctx.notify('선택된 항목이 없어요');
        return;
      }
      const records = ctx.getState().records;
      const next = await addRecordsToCase(c, Array.isArray(records) ? records : [], ids);
      if (!caseById(ctx.getState(), caseId)) {
        ctx.notify('사건을 찾을 수 없어요');
        return;
      }
      await ctx.update((_ui, state) => { setMember(state.cases, caseId, next); }, { save: true });
      ctx.update((now) => {
        resetCaseUpdate(now);
        ctx.closeDialog('caseUpdateModal');
      });
      ctx.notify(`${ids.length}개 증거 추가됨`);
      ctx.logLine('case records added', caseId, ids.length);
    },
  };
  return { actions, openCaseUpdate, loadUpdateCandidates };
}

// A newly sealed record joins the opened case, whose scores are written anew,
// and the state is stored again through `update`; true when there was an
// opened case. `addRecords` stands in for the ranking in tests.
export function joinOpenCase(update, addRecords = addRecordsToCase) {
  return async ({ state, record }) => {
    const openCase = selectedCase(state);
    if (!openCase) return false;
    const joined = await addRecords(openCase, state.records, [record.id]);
    await update((_ui, now) => { now.cases[openCase.id] = joined; }, { save: true, render: 'none' });
    return true;
  };
}

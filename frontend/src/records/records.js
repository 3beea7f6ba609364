// The records tab (filters and record cards) and the record detail dialog with
// its current, history and amend tabs, and the record actions.

import {
  textOr, escapeHtml, formatDateTime, toLocalInput, nowIso, truncateText, abbreviateHash,
} from '../core/util.js';
import { normalizeRecordIntegrity, cachedSignerFingerprint, DEFAULT_AMEND_REASON } from '../core/seal.js';
import { evaluateIntegrity, sealIntact } from '../core/integrity.js';
import { formStart } from '../core/recordfields.js';
import {
  ACTOR_TYPE_CHOICES, PLACES, STORE_TYPES, partyTitle, partyLabel, placeLabel, storeLabel, matchesQuery,
  uniqueList, selectOptions, namePicker,
} from '../core/vocab.js';
import {
  loadAmendDraft, resetAmendDraft, checkAmendDraft, draftReadiness, readinessPillText,
  relatedChips, addRelatedFromDraft, removeRelatedAt, prepareSealTexts,
} from './composer.js';
import { casesWithRecord } from '../core/cases.js';
import { markup, buildSectionTabs, datalistMarkup } from '../shell/markup.js';
import { part } from '../shell/keyedparts.js';
import { listVersion, windowBoxAttr, windowedItems } from '../shell/windowed.js';

const trim = (v) => textOr(v).trim();
const collator = new Intl.Collator();
const compareText = (a, b) => collator.compare(textOr(a), textOr(b));

const LOADING_COUNT = '불러오는 중…';

const MAGNIFIER = '<svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="2"><circle cx="11" cy="11" r="7"/><path d="M20 20l-3.5-3.5"/></svg>';

// --- records page ------------------------------------------------------------------------------

// The records shown by the applied filters, newest first.
export function filterRecords(records, ui = {}) {
  const list = [...(Array.isArray(records) ? records : [])].filter((r) => r && typeof r === 'object');
  list.sort((a, b) => compareText(b.ts, a.ts));
  const actorQ = trim(ui.recFilterActor);
  const keywordQ = trim(ui.recFilterKeyword);
  const filtering = actorQ !== '' || keywordQ !== '';
  const shown = !filtering ? list : list.filter((r) => {
    const title = partyTitle(r.actor);
    if (actorQ && !matchesQuery(title, actorQ)) return false;
    if (keywordQ) {
      const hay = [textOr(r.summary), title, placeLabel(r.place, r.placeOther), textOr(r.ts)].join(' ');
      if (!matchesQuery(hay, keywordQ)) return false;
    }
    return true;
  });
  return { all: list, shown, filtering };
}

export function recordCard(record) {
  const r = normalizeRecordIntegrity(record);
  const n = r.integrity.revisions.length;
  const amendments = Math.max(0, n - 1);
  const ev = evaluateIntegrity(r);
  const id = escapeHtml(r.id);
  const tags = [
    `<span class="tag">${escapeHtml(truncateText(partyTitle(r.actor), 18))}</span>`,
    `<span class="tag">${escapeHtml(placeLabel(r.place, r.placeOther))}</span>`,
    `<span class="tag lilac">${escapeHtml(storeLabel(r.storeType, r.storeOther))}</span>`,
    sealIntact(ev) ? '<span class="tag greenTag">무결성OK</span>' : '<span class="tag redTag">검증필요</span>',
    amendments ? `<span class="tag butter">정정 ${amendments}</span>` : '<span class="tag">원본</span>',
  ];
  const sealedAt = r.integrity.lastSealedAt || r.ts;
  return `<article class="recMini recMiniTrust${amendments ? ' amended' : ''}" data-record-id="${id}">`
    + `<div class="tags mini">${tags.join('')}</div>`
    + `<div class="recMiniTitle">${escapeHtml(truncateText(r.summary, 92))}</div>`
    + `<div class="recMiniTimes"><div class="recMiniMetaLine"><span class="metaK">사건시각</span> ${escapeHtml(formatDateTime(r.ts))}</div>`
    + `<div class="recMiniMetaLine"><span class="metaK">${amendments ? '최종 수정봉인' : '기록 봉인'}</span> ${escapeHtml(formatDateTime(sealedAt))}</div></div>`
    + `<div class="recMiniHash">현재 해시 ${escapeHtml(abbreviateHash(r.integrity.currentHash, 10, 8))}</div>`
    + `<div class="actionsRow">`
    + `<button type="button" class="btn" data-action="view-record" data-id="${id}">자세히</button>`
    + `<button type="button" class="btn primary" data-action="start-edit-record" data-id="${id}">수정</button>`
    + `<button type="button" class="btn ghost" data-action="copy-record" data-id="${id}">복사</button>`
    + `<button type="button" class="btn danger ghost" data-action="delete-record" data-id="${id}">삭제</button>`
    + `</div></article>`;
}

// Card markup keyed by the device fingerprint and the record's full JSON
// text. The card is a pure function of those two, so an unchanged record is
// not normalised, re-hashed and evaluated again; any change to a record (or
// to the device signer) gives a new key. The cards drawn last are kept, a few
// screens of them.
const CARD_CACHE_LIMIT = 400;
let cardCache = new Map();

function cachedCard(r, fp) {
  if (!r || typeof r.integrity !== 'object' || r.integrity === null) return recordCard(r);
  const key = `${fp}\u0000${JSON.stringify(r)}`;
  let html = cardCache.get(key);
  if (html === undefined) html = recordCard(r);
  else cardCache.delete(key);
  cardCache.set(key, html);
  if (cardCache.size > CARD_CACHE_LIMIT) cardCache.delete(cardCache.keys().next().value);
  return html;
}

// The sorted list, the actor suggestions and the shown records of the last
// drawing, reused while the stored records are the same objects with the
// same times and actors and the applied filters are the same.
let listMemo = null;

function sameRecords(memo, records) {
  if (!memo || memo.source.length !== records.length) return false;
  for (let i = 0; i < records.length; i += 1) {
    const r = records[i];
    if (r !== memo.source[i] || (r && (r.ts !== memo.ts[i] || r.actor !== memo.actors[i]))) return false;
  }
  return true;
}

function shownRecords(records, ui = {}) {
  const list = Array.isArray(records) ? records : [];
  const filterKey = `${trim(ui.recFilterActor)}\u0000${trim(ui.recFilterKeyword)}`;
  if (!sameRecords(listMemo, list)) {
    const all = filterRecords(list, {}).all;
    listMemo = {
      source: list.slice(),
      ts: list.map((r) => r?.ts),
      actors: list.map((r) => r?.actor),
      all,
      actorTitles: uniqueList(all.map((r) => partyTitle(r.actor))).sort(compareText),
      filterKey: null,
      shown: null,
      filtering: false,
    };
  }
  if (listMemo.filterKey !== filterKey) {
    const { shown, filtering } = filterRecords(listMemo.all, ui);
    listMemo.filterKey = filterKey;
    listMemo.shown = shown;
    listMemo.filtering = filtering;
  }
  return { all: listMemo.all, shown: listMemo.shown, filtering: listMemo.filtering, actors: listMemo.actorTitles };
}

// Records cards drawn per chunk of the list.
const CARD_CHUNK = 20;
// A record's own members that change when it is replaced or re-sealed.
const sameCardRecord = (a, b) => a === b && (!a || (a.integrity === b.integrity && a.summary === b.summary));

function recordList(shown) {
  const fp = cachedSignerFingerprint();
  const version = listVersion('records', shown, textOr(fp), sameCardRecord);
  return windowedItems('records', {
    count: shown.length,
    size: CARD_CHUNK,
    version,
    estimate: 170,
    chunkClass: 'recChunk',
    itemsHtml: (from, to) => {
      let html = '';
      for (let i = from; i < to; i += 1) html += cachedCard(shown[i], fp);
      return html;
    },
  });
}

export function renderRecordsPage(state = {}, ui = {}) {
  ui.recFilterPlace = '';
  ui.recFilterPlaceDraft = '';
  const { all, shown, filtering, actors } = shownRecords(state.records, ui);
  const actorValue = ui.recFilterActorDraft ?? ui.recFilterActor ?? '';
  const keywordValue = ui.recFilterKeywordDraft ?? ui.recFilterKeyword ?? '';
  // Until start-up has loaded the stored records, the list is not empty but
  // still loading.
  const loading = Boolean(ui.stateLoading) && all.length === 0;
  const count = loading ? LOADING_COUNT
    : filtering ? `필터 <b>${shown.length}</b>/${all.length}`
      : `총 <b>${all.length}</b>개`;
  const datalist = part('records-actors', datalistMarkup('dlFilterActor', actors));
  // Head, fields and suggestions are parts of their own: applying a filter
  // redraws the count, not the field that has the focus.
  const filterHead = part('records-filter-head', `<div class="sideCardHead"><div class="sideCardTitle" role="heading" aria-level="2">증거 필터</div><div class="mfStat recFilterCount">${count}</div>`
    + `<button type="button" class="btn ghost" data-action="clear-record-filters">초기화</button></div>`);
  const filterBar = part('records-filter-bar', `<div class="memoFilterBar compactFilterBar"><div class="mfFields twoUp">`
    + `<label class="srOnly" for="mfActor">주체</label>`
    + `<input type="text" id="mfActor" class="mfInput" placeholder="주체" list="dlFilterActor" value="${escapeHtml(actorValue)}" data-action="draft-record-filters" data-field="actor" />`
    + `<label class="srOnly" for="mfKw">키워드</label>`
    + `<input type="text" id="mfKw" class="mfInput" placeholder="키워드" value="${escapeHtml(keywordValue)}" data-action="draft-record-filters" data-field="keyword" />`
    + `</div><div class="mfActions">`
    + `<button type="button" class="btn mfIconBtn" data-action="apply-record-filters" title="필터 적용" aria-label="필터 적용">${MAGNIFIER}<span class="srOnly">필터 적용</span></button>`
    + `</div></div>`);
  const filterCard = `<div class="card sideCard memoFilterCard compactFilterCard">${filterHead}${filterBar}${datalist}</div>`;
  const emptyText = filtering ? '필터 결과가 없어요.' : '아직 증거가 없어요.';
  const cards = shown.length ? recordList(shown)
    : loading ? markup.loading('저장된 증거를 불러오는 중이에요.', 140)
      : markup.empty(emptyText, 140);
  const listCard = `<div class="card sideCard recordsListCard">`
    + part('records-list-head', `<div class="sideCardHead"><div><div class="sideCardTitle" role="heading" aria-level="2">전체 증거</div><div class="muted">사건시각 · 기록/수정 봉인시각 · 정정 횟수</div></div>`
      + `<span class="countPill">${loading ? '…' : shown.length}</span></div>`)
    + part('records-list', `<div class="recordsListScroll" ${windowBoxAttr('records')}>${cards}</div>`) + `</div>`;
  return `<div class="recordsPageShell"><div class="sideStack">${part('records-filter', filterCard)}${part('records-list-card', listCard)}</div></div>`;
}

// --- record detail ---------------------------------------------------------------------------------

const { dr } = markup;

function sectionTabs(items) {
  return buildSectionTabs(items).replace('class="sectionTabs"', 'class="sectionTabs recordModalTabs"');
}

function currentTab(r, ev) {
  const n = r.integrity.revisions.length;
  const amendments = Math.max(0, n - 1);
  const related = Array.isArray(r.related) && r.related.length
    ? `<div class="chips">${r.related.map((p) => `<span class="chip">${escapeHtml(partyTitle(p))}</span>`).join('')}</div>`
    : '<div class="muted">관련자 없음</div>';
  const fact = (k, v) => `<div class="recordHeroMetaItem"><span class="metaK">${escapeHtml(k)}</span> <b>${escapeHtml(v)}</b></div>`;
  return `<section class="recordCurrentSection">`
    + `<div class="recordHero"><div class="recordHeroTop"><div class="recordHeroTitle">${escapeHtml(r.summary)}</div>`
    + `<div class="recordHeroBadges">${sealIntact(ev) ? '<span class="integrityBadge ok">무결성 확인</span>' : '<span class="integrityBadge bad">무결성 경고</span>'}`
    + `<span class="integrityCount">rev ${n}</span></div></div>`
    + `<div class="recordHeroMeta">`
    + fact('사건시각', formatDateTime(r.ts))
    + fact(n > 1 ? '최종 수정봉인' : '기록 봉인', formatDateTime(r.integrity.lastSealedAt || r.ts))
    + fact('원본 해시', abbreviateHash(r.integrity.originalHash, 14, 10))
    + fact('현재 해시', abbreviateHash(r.integrity.currentHash, 14, 10))
    + `</div><div class="muted recordVerdict">${escapeHtml(ev.message)}</div></div>`
    + `<div class="detailGrid trustDetailGrid">`
    + dr('주체', escapeHtml(partyLabel(r.actor)))
    + dr('장소', escapeHtml(placeLabel(r.place, r.placeOther)))
    + dr('보관형태', escapeHtml(storeLabel(r.storeType, r.storeOther)))
    + dr('정정 횟수', String(amendments))
    + dr('관련자', related)
    + dr('현재 내용', `<div class="detailNote">${escapeHtml(r.summary)}</div>`)
    + `</div></section>`;
}

function historyTab(r) {
  const revs = [...r.integrity.revisions].reverse();
  const items = revs.map((rev, i) => {
    const kind = rev.action === 'amend' ? ['amend', '정정 봉인'] : rev.action === 'legacy-import' ? ['legacy', '기존데이터 이관'] : ['create', '초기 봉인'];
    const latest = i === 0;
    return `<article class="revisionItem${latest ? ' latest' : ''}">`
      + `<div class="revisionHead"><div class="revisionHeadLeft"><span class="revisionBadge ${kind[0]}">${kind[1]}</span>`
      + (latest ? '<span class="revisionLatest">최신</span>' : '')
      + `</div><span class="revisionNo">rev ${escapeHtml(rev.rev)}</span></div>`
      + `<div class="revisionGrid">`
      + dr('사건시각', escapeHtml(formatDateTime(rev.eventAt)))
      + dr('봉인시각', escapeHtml(formatDateTime(rev.sealedAt)))
      + dr('서명', escapeHtml(trim(rev.signerLabel) || '전자서명'))
      + dr('사유', escapeHtml(trim(rev.reason) || '—'))
      + `<div class="detailRow span2"><div class="k">hash</div><div class="v"><code>${escapeHtml(abbreviateHash(rev.hash, 14, 10))}</code></div></div>`
      + `<div class="detailRow span2"><div class="k">prevHash</div><div class="v"><code>${escapeHtml(abbreviateHash(rev.prevHash, 14, 10))}</code></div></div>`
      + `</div><div class="revisionSummary">${escapeHtml(rev.summarySnapshot)}</div></article>`;
  });
  return `<section class="recordHistorySection"><div class="recordSectionHead"><div><div class="recordSectionTitle" role="heading" aria-level="3">수정 이력</div>`
    + `<div class="muted">최신 로그가 위에 쌓입니다. 각 revision은 이전 hash를 참조합니다.</div></div></div>`
    + (items.length ? `<div class="revisionFeed">${items.join('')}</div>` : '<div class="muted">정정 이력이 없어요.</div>')
    + `</section>`;
}

const EDIT_TITLE = '내용/사건시각/주체를 채우면 정정 봉인할 수 있어요';

export function amendForm(d, ui = {}) {
  const K = 'draft-record-edit';
  const attrs = (field) => `data-action="${K}" data-field="${field}"`;
  const r = draftReadiness(d, { timeItem: '사건시각' });
  const actorLabel = d.actorTypeText || '학생';
  const placeText = d.placeText || formStart('place');
  const storeText = d.storeTypeText || formStart('storeType');
  const relLabel = d.relTypeText || '학부모';
  const relCount = Array.isArray(d.related) ? d.related.length : 0;
  const disabled = r.ready ? ' aria-disabled="false"' : ` disabled aria-disabled="true" title="${EDIT_TITLE}"`;
  return `<section class="recordEditPanel">`
    + `<div class="recordSectionHead recordEditHead"><div><div class="recordSectionTitle" role="heading" aria-level="3">정정 작성</div>`
    + `<div class="muted">원본은 지워지지 않고, 새 해시와 정정 로그가 위로 추가돼요.</div></div>`
    + `<span id="recordEditReqPill" class="savePill ${r.ready ? 'ready' : 'warn'}">${escapeHtml(readinessPillText(r, '정정 봉인 가능'))}</span></div>`
    + `<label class="field"><span class="label">내용 <span class="reqStar">*</span></span>`
    + `<textarea id="recordEditSummary" class="entryTa${r.summaryOk ? '' : ' reqWarn'}" rows="5" ${attrs('summary')}>${escapeHtml(d.summary)}</textarea></label>`
    + `<div id="recordEditWarnSummary" class="composerInlineWarn"${r.summaryOk ? ' hidden' : ''}>⚠ 내용은 최소 4글자 이상 입력해 주세요.</div>`
    + `<div class="field compact"><span class="label">사건시각 <span class="reqStar">*</span></span><div class="rowInline">`
    + `<input type="datetime-local" id="recordEditTs" class="${r.tsOk ? '' : 'reqWarn'}" aria-label="사건시각" value="${escapeHtml(d.ts)}" ${attrs('ts')} />`
    + `<button type="button" class="btn ghost small" data-action="set-record-edit-now">방금</button></div>`
    + `<div id="recordEditWarnTs" class="miniWarn"${r.tsOk ? ' hidden' : ''}>⚠ 시간을 선택해 주세요.</div></div>`
    + `<div class="field compact"><span class="label">주체 <span class="reqStar">*</span></span>`
    + `<div id="recordEditActorRow" class="rowInline${r.actorOk ? '' : ' reqWarn'}">`
    + `<select aria-label="주체" ${attrs('actorTypeText')}>${selectOptions(ACTOR_TYPE_CHOICES, actorLabel)}</select>`
    + namePicker(actorLabel, d.actorNameOther, K, 'actorNameOther', '이름(예: 학생1 / 1번 모 / 교장 / 김OO)', 'aria-label="주체 이름"')
    + `</div><div id="recordEditWarnActor" class="miniWarn"${r.actorOk ? ' hidden' : ''}>⚠ 이름을 입력해 주세요.</div></div>`
    + `<div class="field compact"><span class="label">장소</span>`
    + `<select aria-label="장소" ${attrs('placeText')}>${selectOptions(PLACES, placeText)}</select>`
    + (placeText === '기타' ? `<input type="text" value="${escapeHtml(d.placeOther)}" placeholder="장소 상세(기타)" aria-label="장소 상세(기타)" ${attrs('placeOther')} />` : '')
    + `</div>`
    + `<div class="field compact"><span class="label">보관</span>`
    + `<select aria-label="보관" ${attrs('storeTypeText')}>${selectOptions(STORE_TYPES, storeText)}</select>`
    + (storeText === '기타' ? `<input type="text" value="${escapeHtml(d.storeOther)}" placeholder="보관형태 상세(기타)" aria-label="보관형태 상세(기타)" ${attrs('storeOther')} />` : '')
    + `</div>`
    + `<details id="recordEditRelatedDetails" class="metaMore"${ui.recEditRelatedOpen ? ' open' : ''}>`
    + `<summary>관련자 정정 <span class="metaMoreCount">${relCount}명</span></summary>`
    + `<div class="rowInline"><select aria-label="관련자" ${attrs('relTypeText')}>${selectOptions(ACTOR_TYPE_CHOICES, relLabel)}</select>`
    + namePicker(relLabel, d.relNameOther, K, 'relNameOther', '이름(예: 1번 부 / 교감 / 김OO)', 'aria-label="관련자 이름"')
    + `<button type="button" class="btn small" data-action="add-related-edit">추가</button></div>`
    + relatedChips(d.related, 'remove-related-edit')
    + `</details>`
    + `<div class="muted">수정 저장을 누르면 전자서명 모달이 열리고, 서명이 끝나면 새 revision으로 재봉인돼요.</div>`
    + `<div class="rowInline recordEditActions">`
    + `<button type="button" class="btn ghost" data-action="cancel-record-edit">정정 취소</button>`
    + `<button type="button" id="btnSaveRecordAmend" class="btn primary" data-action="save-record-amend"${disabled}>수정 저장</button>`
    + `</div></section>`;
}

// The stored record with that id, or null.
export function findRecord(state, id) {
  const records = Array.isArray(state?.records) ? state.records : [];
  return records.find((r) => r && r.id === id) || null;
}

// `draft`: the amend form's draft, shown while the record is being amended.
export function renderRecordDetail(state = {}, ui = {}, draft) {
  const found = ui.viewRecordId === null || ui.viewRecordId === undefined ? null : findRecord(state, ui.viewRecordId);
  const close = markup.btn('닫기', 'close-record');
  const dialog = (title, sub, body) => markup.modal('recordModal', markup.modalHead(title, sub, close), body, 'modal recordModal');
  if (!found) return dialog('증거관리', '증거 상세', markup.empty('증거를 찾을 수 없어요.'));
  const r = normalizeRecordIntegrity(found);
  const editing = ui.recordEditId === r.id;
  const tab = ui.recordModalTab || (editing ? 'edit' : 'current');
  const tabs = sectionTabs([
    { label: '현재기록', value: 'current' }, { label: '수정이력', value: 'history' }, { label: '수정', value: 'edit' },
  ].map((t) => ({
    label: t.label, action: 'switch-record-modal-tab', dataKey: 'record-modal-tab', dataValue: t.value, active: t.value === tab,
  })));
  let body;
  if (tab === 'history') body = historyTab(r);
  else if (tab === 'edit') {
    body = editing ? amendForm(draft, ui)
      : `<section class="recordEditHint"><div class="recordSectionTitle" role="heading" aria-level="3">정정</div>`
        + `<div class="muted">수정은 덮어쓰지 않고 새 해시와 로그를 추가해 봉인합니다.</div>`
        + `<button type="button" class="btn primary" data-action="start-edit-record" data-id="${escapeHtml(r.id)}">이 기록 정정</button></section>`;
  } else body = currentTab(r, evaluateIntegrity(r));
  return dialog('증거관리 · 상세', truncateText(r.summary, 32), `<div class="recordModalTabsWrap">${tabs}</div>${body}`);
}

// The record as the clipboard receives it.
export function recordClipboardText(record) {
  return JSON.stringify(normalizeRecordIntegrity(record), null, 2);
}

// --- actions -----------------------------------------------------------------------------------

// `ctx`: ui, drafts, getState, update, offerUndo, notify, confirmDialog,
// logLine, openDialog, closeDialog, writeClipboard, and openSignatureStep from
// the signature step.
export function recordActions(ctx) {
  const amend = ctx.drafts.amend;
  // Part of a change.
  const resetDetail = (ui) => {
    ui.recordEditId = null;
    ui.recordModalTab = 'current';
    ui.recEditRelatedOpen = false;
  };
  const openDetail = () => ctx.openDialog('recordModal');
  const byId = (id) => findRecord(ctx.getState(), id);
  return {
    'view-record': async (el) => {
      const id = el?.dataset?.id;
      if (!id) return;
      ctx.update((ui) => {
        ui.viewRecordId = id;
        resetDetail(ui);
        resetAmendDraft(amend);
      });
      openDetail();
      ctx.logLine('record view', id);
    },
    'close-record': async () => {
      ctx.update((ui) => {
        ui.viewRecordId = null;
        resetDetail(ui);
        // The dialog's close event may come while the render of this update
        // still runs, and then resets nothing; the amend form ends here
        // either way.
        resetAmendDraft(amend);
        ctx.closeDialog('recordModal');
      });
    },
    'switch-record-modal-tab': async (el) => {
      const v = el?.dataset?.recordModalTab;
      const tab = v === 'history' || v === 'edit' ? v : 'current';
      ctx.update((ui) => { ui.recordModalTab = tab; });
      openDetail();
      ctx.logLine('record modal tab ->', tab);
    },
    'start-edit-record': async (el) => {
      const id = trim(el?.dataset?.id);
      const rec = id ? byId(id) : null;
      if (!rec) return;
      ctx.update((ui) => {
        ui.viewRecordId = id;
        ui.recordEditId = id;
        ui.recordModalTab = 'edit';
        ui.recEditRelatedOpen = false;
        loadAmendDraft(amend, rec);
      });
      openDetail();
      ctx.logLine('record edit open', id);
    },
    'cancel-record-edit': async () => {
      ctx.update((ui) => {
        resetDetail(ui);
        resetAmendDraft(amend);
      });
      openDetail();
      ctx.logLine('record edit cancel');
    },
    'set-record-edit-now': async () => {
      ctx.update(() => { amend.ts = toLocalInput(nowIso()); });
      ctx.notify('사건시각: 지금');
      ctx.logLine('record edit ts set now');
    },
    'add-related-edit': async () => {
      const name = addRelatedFromDraft(amend);
      if (!name) return;
      ctx.update((ui) => { ui.recEditRelatedOpen = true; });
      ctx.notify('관련자 추가');
      ctx.logLine('related added(edit)', name);
    },
    'remove-related-edit': async (el) => {
      ctx.update(() => removeRelatedAt(amend, el?.dataset?.idx));
    },
    'save-record-amend': async () => {
      const id = trim(ctx.ui.recordEditId);
      if (!id || !byId(id)) {
        ctx.notify('수정할 기록을 찾을 수 없어요');
        return;
      }
      const checked = checkAmendDraft(amend);
      if (typeof checked === 'string') {
        ctx.notify(checked);
        return;
      }
      prepareSealTexts(amend, DEFAULT_AMEND_REASON);
      ctx.openSignatureStep('amend');
    },
    'delete-record': async (el) => {
      const id = el?.dataset?.id;
      const state = ctx.getState();
      const rec = id ? findRecord(state, id) : null;
      if (!rec) return;
      const holding = casesWithRecord(rec, state.cases);
      if (holding.length) {
        ctx.notify(`사건 ${holding.length}개에 포함된 기록이라 삭제할 수 없어요.`);
        ctx.logLine('delete-record blocked (in cases)', id);
        return;
      }
      if (!(await ctx.confirmDialog('이 기록을 삭제할까요?'))) return;
      // The record as the state holds it when the change runs.
      let removed = null;
      await ctx.update((_ui, now) => {
        removed = findRecord(now, rec.id);
        if (!removed) return false;
        now.records = now.records.filter((r) => r !== removed);
        return undefined;
      }, { save: true });
      if (!removed) return;
      ctx.offerUndo('기록 삭제됨', (_ui, now) => {
        if (!now.records.some((r) => r && r.id === removed.id)) now.records = [removed, ...now.records];
      });
      ctx.logLine('record deleted', id);
    },
    'copy-record': async (el) => {
      const id = el?.dataset?.id;
      const rec = id ? byId(id) : null;
      if (!rec) return;
      await ctx.writeClipboard(recordClipboardText(rec));
      ctx.notify('복사');
      ctx.logLine('record copied', id);
    },
    'clear-record-filters': async () => {
      ctx.update((ui) => {
        Object.assign(ui, {
          recFilterActor: '', recFilterKeyword: '', recFilterPlace: '',
          recFilterActorDraft: '', recFilterKeywordDraft: '', recFilterPlaceDraft: '',
        });
      });
      ctx.logLine('record filters cleared');
    },
    'apply-record-filters': async () => {
      ctx.update((ui) => {
        ui.recFilterActor = textOr(ui.recFilterActorDraft ?? ui.recFilterActor);
        ui.recFilterKeyword = textOr(ui.recFilterKeywordDraft ?? ui.recFilterKeyword);
        ui.recFilterPlace = textOr(ui.recFilterPlaceDraft ?? '');
      });
      ctx.logLine('record filters applied');
    },
  };
}


// The evidence composer: resetting and filling the record drafts (the page's
// ctx.drafts.composer and ctx.drafts.amend), their setters, the composer form
// and dialog, live validation, the validators that run before sealing, and the
// step from a checked draft to the fields of a new record.

import { deepCopy, escapeHtml, fromLocalInput, nowIso, textOr, toLocalInput } from '../core/util.js';
import { newRecordDraft, replaceMembers } from '../core/drafts.js';
import { formStart } from '../core/recordfields.js';
import { DEFAULT_SIGNER_LABEL, normalizeRecordIntegrity } from '../core/seal.js';
import {
  ACTOR_TYPE_CHOICES, LEVELS, OTHER_CHOICE, PLACES, STORE_TYPES, FREE_ENTRY_LABEL,
  actorTypeLabel, canonicalActorType, selectOptions, namePicker, partyTitle, applyIntakePreset,
  placeOfLabel, storeTypeOfLabel, typeLabel,
} from '../core/vocab.js';
import { addActor, resolveNameChoice, sameActor } from '../core/cases.js';
import { markup } from '../shell/markup.js';

const trim = (v) => textOr(v).trim();

// --- drafts ---------------------------------------------------------------------------

function resetComposerDraft() {
  return { ...newRecordDraft(), signerLabel: DEFAULT_SIGNER_LABEL };
}

export function resetAmendDraft(d) {
  return replaceMembers(d, newRecordDraft());
}

export function clearComposerDraft(d) {
  return replaceMembers(d, resetComposerDraft());
}

export function loadAmendDraft(d, record) {
  const r = normalizeRecordIntegrity(record);
  const actor = r.actor || {};
  const actorType = actor.type === null || actor.type === undefined ? '외부인' : textOr(actor.type);
  return replaceMembers(d, {
    intake: '상담',
    // typeLabel reads the older combined label "기타/외부인" as the free entry too.
    actorTypeText: typeLabel(actorTypeLabel(actorType)),
    actorType,
    actorNameChoice: OTHER_CHOICE,
    actorNameOther: textOr(actor.name),
    relTypeText: '학부모',
    relType: '학부모',
    relNameChoice: OTHER_CHOICE,
    relNameOther: '',
    related: Array.isArray(r.related) ? deepCopy(r.related) : [],
    placeText: textOr(r.place) || formStart('place'),
    place: textOr(r.place) || formStart('place'),
    placeOther: textOr(r.placeOther),
    storeTypeText: textOr(r.storeType) || formStart('storeType'),
    storeType: textOr(r.storeType) || formStart('storeType'),
    storeOther: textOr(r.storeOther),
    lvText: textOr(r.lv) || formStart('lv'),
    lv: textOr(r.lv) || formStart('lv'),
    ts: toLocalInput(r.ts || nowIso()),
    summary: textOr(r.summary),
    signerLabel: '전자서명',
    sealReason: '',
  });
}

// Brings a draft back in line after start-up, a restore or a wipe.
export function syncRecordDraft(d) {
  d.actorNameChoice = OTHER_CHOICE;
  d.relNameChoice = OTHER_CHOICE;
  if (!d.placeText) d.placeText = d.place;
  if (!d.storeTypeText) d.storeTypeText = d.storeType;
  if (!d.lvText) d.lvText = d.lv;
  if (!d.actorTypeText) d.actorTypeText = actorTypeLabel(d.actorType);
  if (!d.relTypeText) d.relTypeText = actorTypeLabel(d.relType);
  if (!d.signerLabel) d.signerLabel = DEFAULT_SIGNER_LABEL;
  if (d.sealReason === undefined || d.sealReason === null) d.sealReason = '';
}

// Draft state after a successful seal: ready for the next record.
export function prepareNextComposerDraft(d) {
  d.summary = '';
  d.actorNameChoice = OTHER_CHOICE;
  d.relNameChoice = OTHER_CHOICE;
  d.actorNameOther = '';
  d.relNameOther = '';
  d.related = [];
  d.ts = toLocalInput(nowIso());
  d.signerLabel = DEFAULT_SIGNER_LABEL;
  d.sealReason = '';
}

// Signer phrase and note defaults before the signature step opens.
export function prepareSealTexts(draft, reasonDefault) {
  draft.signerLabel = trim(draft.signerLabel) || DEFAULT_SIGNER_LABEL;
  draft.sealReason = trim(draft.sealReason) || reasonDefault;
}

// --- setters ----------------------------------------------------------------------------
// Each setter writes one field into the draft `d` and returns true when the
// form has to be rebuilt. `ui` is the page's view state (for the panel flag).

function makeSetters(panelFlag) {
  return {
    actorTypeText(d, value) {
      d.actorType = canonicalActorType(value);
      d.actorTypeText = actorTypeLabel(d.actorType);
      d.actorNameChoice = OTHER_CHOICE;
      d.actorNameOther = '';
      return true;
    },
    actorNameOther(d, value) {
      d.actorNameChoice = OTHER_CHOICE;
      d.actorNameOther = textOr(value);
      return false;
    },
    relTypeText(d, value, ui) {
      const before = d.relType;
      d.relType = canonicalActorType(value);
      d.relTypeText = actorTypeLabel(d.relType);
      if (d.relType !== before) {
        d.relNameChoice = OTHER_CHOICE;
        d.relNameOther = '';
      }
      if (ui) ui[panelFlag] = true;
      return true;
    },
    relNameOther(d, value) {
      d.relNameChoice = OTHER_CHOICE;
      d.relNameOther = textOr(value);
      return false;
    },
    placeText(d, value) {
      d.placeText = textOr(value);
      d.place = placeOfLabel(d.placeText);
      if (d.place !== '기타') d.placeOther = '';
      return true;
    },
    // A detail belongs to "기타" only: another place keeps it empty.
    placeOther(d, value) {
      d.placeOther = d.place === '기타' ? textOr(value) : '';
      return false;
    },
    storeTypeText(d, value) {
      d.storeTypeText = textOr(value);
      d.storeType = storeTypeOfLabel(d.storeTypeText);
      if (d.storeType !== '기타') d.storeOther = '';
      return true;
    },
    storeOther(d, value) {
      d.storeOther = d.storeType === '기타' ? textOr(value) : '';
      return false;
    },
    lvText(d, value) {
      d.lvText = textOr(value);
      if (LEVELS.includes(d.lvText)) d.lv = d.lvText;
      return false;
    },
    ts(d, value) {
      d.ts = textOr(value);
      return false;
    },
    summary(d, value) {
      d.summary = textOr(value);
      return false;
    },
    signerLabel(d, value) {
      d.signerLabel = textOr(value);
      return false;
    },
    sealReason(d, value) {
      d.sealReason = textOr(value);
      return false;
    },
  };
}

export const composerSetters = Object.freeze(makeSetters('recRelatedOpen'));
export const amendSetters = Object.freeze(makeSetters('recEditRelatedOpen'));

// Writes a field of draft `d` through a setter table; an unknown field is ignored.
export function applyDraftField(setters, d, field, value, ui) {
  if (!Object.prototype.hasOwnProperty.call(setters, field)) return false;
  return setters[field](d, value, ui) === true;
}

// --- readiness ----------------------------------------------------------------------------

const NO_NAME_LABELS = [FREE_ENTRY_LABEL, '없음'];

// Completeness of the three required items. `labelDefault` stands in for an
// empty actor-type label (the form's markup uses "학생"; live validation none).
export function draftReadiness(draft, { timeItem = '시간', labelDefault = '' } = {}) {
  const d = draft || {};
  const summaryOk = trim(d.summary).length >= 4;
  const tsOk = trim(d.ts).length >= 10;
  const label = trim(d.actorTypeText) || labelDefault;
  const actorOk = NO_NAME_LABELS.includes(label) || trim(d.actorNameOther) !== '';
  const missing = [];
  if (!summaryOk) missing.push('내용');
  if (!tsOk) missing.push(timeItem);
  if (!actorOk) missing.push('주체');
  return { summaryOk, tsOk, actorOk, missing, ready: missing.length === 0 };
}

export function readinessPillText(r, readyText) {
  return r.ready ? readyText : `필수: ${r.missing.join(' · ')}`;
}

// --- validators ---------------------------------------------------------------------------

function splitListed(label, list, other) {
  if (label === '기타') return { value: '기타', detail: trim(other) };
  if (list.includes(label)) return { value: label, detail: '' };
  return { value: '기타', detail: label };
}

function checkDraft(d, amend) {
  const ts = trim(d.ts);
  const label = trim(d.actorTypeText);
  const name = trim(d.actorNameOther);
  const summary = trim(d.summary);
  const placeText = trim(d.placeText);
  const storeText = trim(d.storeTypeText);
  const lvText = trim(d.lvText);
  if (ts.length < 10) return amend ? '사건시각을 입력하세요' : '시간을 입력하세요';
  const allowEmptyActorName = NO_NAME_LABELS.includes(label);
  if (!label || (!allowEmptyActorName && !name)) return '주체 정보를 입력하세요';
  if (summary.length < 4) return '내용을 4글자 이상 입력하세요';
  if (!placeText || !storeText || !lvText) return '필수 정보를 입력하세요';
  const place = splitListed(placeText, PLACES, d.placeOther);
  const store = splitListed(storeText, STORE_TYPES, d.storeOther);
  if (place.value === '기타' && !place.detail) return '장소 상세(기타)를 입력하세요';
  if (store.value === '기타' && !store.detail) return '보관형태 상세(기타)를 입력하세요';
  const related = Array.isArray(d.related) ? d.related : [];
  return {
    actorTypeText: label,
    actorNameTxt: name,
    allowEmptyActorName,
    place: place.value,
    placeOther: place.detail,
    storeType: store.value,
    storeOther: store.detail,
    lvText,
    relatedClean: related.filter((p) => p && trim(p.name) !== ''),
    summary,
    tsISO: fromLocalInput(d.ts),
  };
}

// Each returns an error message (a text) or the cleaned values (an object).
export function checkComposerDraft(draft) {
  return checkDraft(draft || {}, false);
}

export function checkAmendDraft(draft) {
  return checkDraft(draft || {}, true);
}

// The actor name stored when the type needs none and none was typed.
export function emptyActorName(label) {
  return trim(label) === '없음' ? '없음' : '기타';
}

// --- record fields ------------------------------------------------------------------------

export function buildRecordFromDraft(input, idMaker) {
  const i = input || {};
  const summary = trim(i.summary);
  if (!summary) return '내용을 입력하세요';
  const name = resolveNameChoice(i.actorNameChoice, i.actorNameOther);
  if (!name) return '주체 이름을 입력하세요';
  const storeType = i.storeType;
  const place = i.place;
  if (storeType === '기타' && !trim(i.storeOther)) return '보관형태 상세(기타)를 입력하세요';
  if (place === '기타' && !trim(i.placeOther)) return '장소 상세(기타)를 입력하세요';
  const actor = { type: i.actorType, name };
  let related = [];
  for (const p of Array.isArray(i.related) ? i.related : []) {
    const party = {
      type: p && p.type !== null && p.type !== undefined ? p.type : '외부인',
      name: trim(p && p.name),
    };
    if (!party.name || sameActor(party, actor)) continue;
    related = addActor(related, party);
  }
  return {
    id: idMaker(),
    ts: i.tsISO || nowIso(),
    storeType,
    storeOther: storeType === '기타' ? trim(i.storeOther) : '',
    lv: i.lv,
    actor,
    related,
    place,
    placeOther: place === '기타' ? trim(i.placeOther) : '',
    summary,
  };
}

// --- markup ---------------------------------------------------------------------------------

const SAVE_TITLE = '필수 항목(내용/시간/주체)을 채우면 저장할 수 있어요';
const ACTOR_PLACEHOLDER = '이름(예: 학생1 / 1번 모 / 교장 / 김OO)';
const REL_PLACEHOLDER = '이름(예: 1번 부 / 교감 / 김OO)';

const fieldAttrs = (kind, field) => `data-action="${kind}" data-field="${field}"`;

// The related-party chips of a draft, with their remove buttons.
export function relatedChips(related, removeAction) {
  const list = Array.isArray(related) ? related : [];
  if (!list.length) return '<div class="muted">관련자가 없으면 비워도 돼요.</div>';
  const chips = list.map((p, idx) => `<span class="chip">${escapeHtml(partyTitle(p))}`
    + `<button type="button" class="chipX" data-action="${removeAction}" data-idx="${idx}" title="삭제" aria-label="관련자 삭제">×</button></span>`);
  return `<div class="chips mini">${chips.join('')}</div>`;
}

export function buildComposerForm(draft, ui = {}) {
  const d = draft;
  const K = 'draft-record';
  const r = draftReadiness(d, { labelDefault: '학생' });
  const placeLabelText = trim(d.placeText) || formStart('place');
  const placeOk = placeLabelText !== '';
  const actorLabel = d.actorTypeText || '학생';
  const disabled = r.ready ? '' : ` disabled aria-disabled="true" title="${escapeHtml(SAVE_TITLE)}"`;
  const relCount = Array.isArray(d.related) ? d.related.length : 0;
  return `<div class="entryForm v2"><div class="composer">`
    + `<div class="composerTop composerTopV3"><div class="composerTitleBlock">`
    + `<div class="composerTitle">증거 기록</div>`
    + `<span id="recordReqPill" class="savePill ${r.ready ? 'ready' : 'warn'}">${escapeHtml(readinessPillText(r, '필수 입력 완료'))}</span>`
    + `<div class="muted composerSub">사실만 짧게. 나중에 타임라인/증빙으로 정리돼요.</div></div>`
    + `<div class="composerCtas">`
    + `<button type="button" id="btnSaveRecord" class="btn primary saveCta" data-action="save-record"${disabled}><span class="saveDot"></span><span class="saveText">저장하기</span></button>`
    + `<button type="button" class="btn ghost clearDraftBtn" data-action="clear-record-draft">비우기</button>`
    + `</div></div>`
    + `<label class="field"><span class="label">내용 <span class="reqStar">*</span></span>`
    + `<textarea id="recordSummary" class="entryTa composerTa${r.summaryOk ? '' : ' reqWarn'}" rows="5" placeholder="예: 2교시 후 복도에서 학생 간 언쟁 발생. 서로 고성, 밀침은 없음." ${fieldAttrs(K, 'summary')}>${escapeHtml(d.summary)}</textarea></label>`
    + `<div id="recordWarnSummary" class="composerInlineWarn"${r.summaryOk ? ' hidden' : ''}>⚠ 내용은 최소 4글자 이상 입력해 주세요.</div>`
    + `<div class="metaInputs">`
    + `<div class="field compact"><span class="label">시간 <span class="reqStar">*</span></span><div class="rowInline">`
    + `<input type="datetime-local" id="recordTs" class="${r.tsOk ? '' : 'reqWarn'}" aria-label="시간" value="${escapeHtml(d.ts)}" ${fieldAttrs(K, 'ts')} />`
    + `<button type="button" class="btn ghost small" data-action="set-record-now" title="지금 시간으로">방금</button></div>`
    + `<div id="recordWarnTs" class="miniWarn"${r.tsOk ? ' hidden' : ''}>⚠ 시간을 선택해 주세요.</div></div>`
    + `<div class="field compact"><span class="label">주체 <span class="reqStar">*</span></span>`
    + `<div id="recordActorRow" class="rowInline${r.actorOk ? '' : ' reqWarn'}">`
    + `<select aria-label="주체" ${fieldAttrs(K, 'actorTypeText')}>${selectOptions(ACTOR_TYPE_CHOICES, actorLabel)}</select>`
    + namePicker(actorLabel, d.actorNameOther, K, 'actorNameOther', ACTOR_PLACEHOLDER, 'aria-label="주체 이름"')
    + `</div><div id="recordWarnActor" class="miniWarn"${r.actorOk ? ' hidden' : ''}>⚠ 이름을 입력해 주세요.</div></div>`
    + `<div class="field compact"><span class="label">장소</span>`
    + `<select class="${placeOk ? '' : 'reqWarn'}" aria-label="장소" ${fieldAttrs(K, 'placeText')}>${selectOptions(PLACES, placeLabelText)}</select>`
    + (d.placeText === '기타' ? `<input type="text" value="${escapeHtml(d.placeOther)}" placeholder="장소 상세(기타)" aria-label="장소 상세(기타)" ${fieldAttrs(K, 'placeOther')} />` : '')
    + `</div>`
    + `<div class="field compact"><span class="label">보관</span>`
    + `<select aria-label="보관" ${fieldAttrs(K, 'storeTypeText')}>${selectOptions(STORE_TYPES, d.storeTypeText || formStart('storeType'))}</select>`
    + (d.storeTypeText === '기타' ? `<input type="text" value="${escapeHtml(d.storeOther)}" placeholder="보관형태 상세(기타)" aria-label="보관형태 상세(기타)" ${fieldAttrs(K, 'storeOther')} />` : '')
    + `</div></div>`
    + `<details id="recordRelatedDetails" class="metaMore"${ui.recRelatedOpen ? ' open' : ''}>`
    + `<summary>관련자 추가 <span class="metaMoreCount">${relCount}명</span></summary>`
    + `<div class="rowInline">`
    + `<select aria-label="관련자" ${fieldAttrs(K, 'relTypeText')}>${selectOptions(ACTOR_TYPE_CHOICES, d.relTypeText || '학부모')}</select>`
    + namePicker(d.relTypeText || '학부모', d.relNameOther, K, 'relNameOther', REL_PLACEHOLDER, 'aria-label="관련자 이름"')
    + `<button type="button" class="btn small" data-action="add-related">추가</button></div>`
    + relatedChips(d.related, 'remove-related')
    + `</details>`
    + `<div class="muted composerBottomHint">시간/주체는 필수예요. 저장을 누르면 전자서명 모달이 열리고, 서명이 끝나면 즉시 봉인 저장돼요.</div>`
    + `</div></div>`;
}

export function buildComposerDialog(draft, ui = {}) {
  const head = markup.modalHead('증거 기록하기', '사실만 짧고 또렷하게 남겨두세요.',
    `<div class="rowInline">${markup.btn('닫기', 'close-record-composer')}</div>`);
  return markup.modal('recordComposerModal', head,
    `<div class="recordComposerModalBody">${buildComposerForm(draft, ui)}</div>`, 'modal recordComposerModal');
}

// --- live validation ------------------------------------------------------------------------

function liveValidate(doc, draft, ids, timeItem, readyText, title) {
  if (!doc || typeof doc.getElementById !== 'function') return;
  const el = (id) => doc.getElementById(id);
  const [btnId, pillId, warnSummaryId, warnTsId, warnActorId, summaryId, tsId, actorRowId] = ids;
  if (![btnId, pillId, warnSummaryId, warnTsId, warnActorId].some((id) => el(id))) return;
  const r = draftReadiness(draft, { timeItem });
  const pill = el(pillId);
  if (pill) {
    pill.textContent = readinessPillText(r, readyText);
    pill.classList.toggle('ready', r.ready);
    pill.classList.toggle('warn', !r.ready);
  }
  const btn = el(btnId);
  if (btn) {
    btn.disabled = !r.ready;
    btn.setAttribute('aria-disabled', r.ready ? 'false' : 'true');
    if (r.ready) btn.removeAttribute('title');
    else btn.setAttribute('title', title);
  }
  const hide = (id, ok) => { const w = el(id); if (w) w.hidden = ok; };
  hide(warnSummaryId, r.summaryOk);
  hide(warnTsId, r.tsOk);
  hide(warnActorId, r.actorOk);
  const warn = (id, ok) => { const w = el(id); if (w) w.classList.toggle('reqWarn', !ok); };
  warn(summaryId, r.summaryOk);
  warn(tsId, r.tsOk);
  warn(actorRowId, r.actorOk);
}

export function refreshComposerValidation(draft, doc = globalThis.document) {
  liveValidate(doc, draft,
    ['btnSaveRecord', 'recordReqPill', 'recordWarnSummary', 'recordWarnTs', 'recordWarnActor',
      'recordSummary', 'recordTs', 'recordActorRow'],
    '시간', '필수 입력 완료', SAVE_TITLE);
}

export function refreshAmendValidation(draft, doc = globalThis.document) {
  liveValidate(doc, draft,
    ['btnSaveRecordAmend', 'recordEditReqPill', 'recordEditWarnSummary', 'recordEditWarnTs',
      'recordEditWarnActor', 'recordEditSummary', 'recordEditTs', 'recordEditActorRow'],
    '사건시각', '정정 봉인 가능', '내용/사건시각/주체를 채우면 정정 봉인할 수 있어요');
}

// --- related parties (shared by the composer and the amend form) ------------------------------

// Adds the draft's typed related party. Returns the added name, or '' when
// nothing was added.
export function addRelatedFromDraft(d) {
  const label = trim(d.relTypeText);
  d.relType = canonicalActorType(label);
  d.relTypeText = actorTypeLabel(d.relType);
  const name = trim(d.relNameOther);
  if (!label || !name) return '';
  d.relNameChoice = OTHER_CHOICE;
  d.related = addActor(d.related, { type: d.relType, name });
  d.relNameOther = '';
  return name;
}

export function removeRelatedAt(d, idxText) {
  const idx = idxText === undefined || idxText === null || idxText === '' ? -1 : Number(idxText);
  if (!Number.isInteger(idx) || idx < 0 || !Array.isArray(d.related) || idx >= d.related.length) return false;
  d.related = d.related.filter((_, i) => i !== idx);
  return true;
}

// --- actions --------------------------------------------------------------------------------
// `ctx` carries the shell's services: ui, drafts, update, notify, logLine,
// openDialog, closeDialog.

export function composerActions(ctx) {
  const d = ctx.drafts.composer;
  return {
    'open-record-composer': async () => {
      ctx.update((ui) => { ui.recordComposerOpen = true; });
      setTimeout(() => globalThis.document?.getElementById('recordSummary')?.focus(), 0);
      ctx.logLine('record composer modal open');
    },
    'close-record-composer': async () => {
      ctx.update((ui) => {
        ui.recordComposerOpen = false;
        ctx.closeDialog('recordComposerModal');
      });
      ctx.logLine('record composer modal close');
    },
    'record-intake': async (el) => {
      const channel = trim(el?.dataset?.kind);
      if (!channel) return;
      ctx.update(() => {
        applyIntakePreset(d, channel);
        d.storeTypeText = d.storeType;
        d.placeText = d.place;
        d.lvText = d.lv;
        d.actorTypeText = actorTypeLabel(d.actorType);
        d.relTypeText = actorTypeLabel(d.relType);
      });
      ctx.notify(`채널: ${channel}`);
      ctx.logLine('record intake changed', channel);
    },
    'add-related': async () => {
      const name = addRelatedFromDraft(d);
      if (!name) return;
      ctx.update((ui) => { ui.recRelatedOpen = true; });
      ctx.notify('관련자 추가');
      ctx.logLine('related added', name);
    },
    'remove-related': async (el) => {
      ctx.update(() => removeRelatedAt(d, el?.dataset?.idx));
    },
    'clear-record-draft': async () => {
      ctx.update(() => { clearComposerDraft(d); });
    },
    'set-record-now': async () => {
      ctx.update(() => { d.ts = toLocalInput(nowIso()); });
      ctx.notify('사건시각: 지금');
      ctx.logLine('record ts set now');
    },
  };
}

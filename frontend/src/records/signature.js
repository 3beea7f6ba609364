// The signature step (the dialog between a form's save button and the seal),
// sealing a new record, resealing an amended one, and the success dialog.

import { abbreviateHash, escapeHtml, formatDateTime, fromLocalInput, makeId, nowIso, textOr, truncateText } from '../core/util.js';
import {
  createSealedRecord, amendSealedRecord, normalizeRecordIntegrity, DEFAULT_SIGNER_LABEL, DEFAULT_CREATE_REASON,
  DEFAULT_AMEND_REASON,
} from '../core/seal.js';
import { evaluateIntegrity } from '../core/integrity.js';
import { isStateLoaded, whenStateLoaded } from '../core/persistence.js';
import {
  checkComposerDraft, checkAmendDraft, buildRecordFromDraft, resetAmendDraft,
  prepareNextComposerDraft, prepareSealTexts, emptyActorName,
} from './composer.js';
import { OTHER_CHOICE } from '../core/vocab.js';
import { findRecord } from './records.js';
import { markup } from '../shell/markup.js';
import { BUSY_ATTRS, setButtonBusy } from '../shell/busy.js';
import { onceDrawn } from '../shell/frames.js';
import { emitHook } from '../shell/hooks.js';
import { saveFailureNotice } from '../core/storenotices.js';

const trim = (v) => textOr(v).trim();

const SIGN_SUCCESS_MS = 1900;
const LOADING_TEXT = '저장된 기록을 불러오는 중이에요. 다 불러오면 이어서 저장해요.';
// The record is sealed and stored, but the open case could not take it up.
const CASE_JOIN_FAILED_NOTICE = '기록은 봉인해 저장했어요. 다만 열린 사건에는 추가하지 못했어요. '
  + '사건 화면의 ‘기록추가’에서 이 기록을 추가해 주세요.';
const CASE_JOIN_FAILED_SUB = '증거는 저장되었지만 열린 사건에는 추가하지 못했어요.';

const MODE_TEXTS = {
  create: {
    title: '전자서명',
    sub: '저장 전에 전자서명과 봉인 메모를 확인해 주세요.',
    lead: '입력한 증거를 서명하고 봉인 저장합니다.',
    noteLabel: '봉인 메모',
    notePlaceholder: '예: 최초 사실기록 / 통화 직후 즉시 기록',
    submit: '서명 완료 후 저장',
  },
  amend: {
    title: '정정 전자서명',
    sub: '수정 저장 전에 전자서명과 봉인 사유를 확인해 주세요.',
    lead: '수정 내용을 서명하고 새 revision으로 저장합니다.',
    noteLabel: '정정 사유',
    notePlaceholder: '예: 사건시각 정정 / 표현 보완 / 주체 오기 수정',
    submit: '서명 완료 후 수정 저장',
  },
};

// True while a seal runs; the submit button stays disabled meanwhile, so a
// second press cannot seal a second record.
let sealInFlight = false;

export function isSealing() {
  return sealInFlight;
}

// --- markup -----------------------------------------------------------------------------------

// Narrow windows stack the step's two buttons with the submit button on top,
// wider ones put it at the right of the row. The markup follows what is seen,
// so that Tab and screen readers meet the buttons in the order they show:
// the builder orders them for the current width, and a change of width
// reorders the open dialog's row in place.
let stacked = null;

function actionOrder(cancel, submit) {
  if (!stacked && globalThis.matchMedia) {
    stacked = globalThis.matchMedia('(max-width: 720px)');
    stacked.addEventListener?.('change', reorderOpenActions);
  }
  return stacked?.matches ? [submit, cancel] : [cancel, submit];
}

function reorderOpenActions() {
  const row = globalThis.document?.querySelector('#signatureModal .signatureActions');
  const submit = row?.querySelector('#btnConfirmSignature');
  if (!submit) return;
  const focused = globalThis.document.activeElement;
  row.append(...actionOrder(row.querySelector('.ghost'), submit));
  if (row.contains(focused)) focused.focus();
}

// `drafts`: the page's composer and amend drafts.
export function buildSignatureDialog(ui = {}, state = {}, drafts) {
  const mode = ui.signatureModalMode === 'amend' ? 'amend' : 'create';
  const t = MODE_TEXTS[mode];
  const d = mode === 'amend' ? drafts.amend : drafts.composer;
  const kind = mode === 'amend' ? 'draft-record-edit' : 'draft-record';
  const orMissing = (v) => trim(v) || '미입력';
  let lastCard;
  if (mode === 'amend') {
    const rec = findRecord(state, trim(ui.recordEditId));
    const hash = rec ? textOr(normalizeRecordIntegrity(rec).integrity.currentHash) : '';
    lastCard = ['현재 해시', abbreviateHash(hash)];
  } else {
    lastCard = ['저장 방식', '전자서명 완료 후 즉시 봉인 저장'];
  }
  const card = ([k, v], cls = '') => `<div class="signatureMetaCard${cls}"><span class="signatureMetaK">${escapeHtml(k)}</span><b>${escapeHtml(v)}</b></div>`;
  const placeText = d.placeText || d.place;
  const storeText = d.storeTypeText || d.storeType;
  const busy = sealInFlight ? ` ${BUSY_ATTRS}` : '';
  const head = markup.modalHead(t.title, t.sub, markup.btn('닫기', 'close-signature-modal', '', 'btn ghost'));
  const cancel = '<button type="button" class="btn ghost" data-action="close-signature-modal">취소</button>';
  // The step opens on its submit button, so Enter after asking to seal seals.
  const submit = `<button type="button" id="btnConfirmSignature" class="btn primary" data-action="confirm-signature-submit" autofocus${busy}>${t.submit}</button>`;
  return markup.modal('signatureModal', head, `<div class="signatureFlow">`
    + `<div class="signatureHero"><div class="signatureHeroTitle">${t.lead}</div>`
    + `<div class="muted">서명 완료 시 즉시 인증 처리되고, 이후에는 수정 이력이 append-only로 누적됩니다.</div></div>`
    + `<div class="signatureMetaGrid">`
    + card(['내용', truncateText(trim(d.summary) || '내용 없음', 72)])
    + card(['사건시각', formatDateTime(fromLocalInput(d.ts))])
    + card(['주체', orMissing(d.actorNameOther)])
    + card(['장소 / 보관', `${orMissing(placeText)} · ${orMissing(storeText)}`])
    + card(lastCard, ' span2')
    + `</div>`
    + `<div class="signatureFieldGrid">`
    + `<label class="field compact"><span class="label">서명 문구</span><input type="text" value="${escapeHtml(d.signerLabel || DEFAULT_SIGNER_LABEL)}" placeholder="${DEFAULT_SIGNER_LABEL}" data-action="${kind}" data-field="signerLabel" /></label>`
    + `<label class="field compact"><span class="label">${t.noteLabel}</span><input type="text" value="${escapeHtml(d.sealReason)}" placeholder="${escapeHtml(t.notePlaceholder)}" data-action="${kind}" data-field="sealReason" /></label>`
    + `</div>`
    + `<div class="signatureActions">${actionOrder(cancel, submit).join('')}</div>`
    + `</div>`, 'modal signatureModal');
}

export function buildSignSuccessDialog() {
  const head = markup.modalHead('서명 완료', '', markup.btn('닫기', 'close-sign-success', '', 'btn ghost'));
  return markup.modal('signSuccessModal', head, `<div class="signSuccessWrap"><div class="signSuccessIcon" aria-hidden="true">✓</div>`
    + `<div id="signSuccessMsg" class="signSuccessTitle">성공적으로 서명 및 인증이 완료되었습니다!</div>`
    + `<div id="signSuccessSub" class="muted signSuccessSub">저장 처리가 완료되었습니다.</div>`
    + `<div class="signSuccessActions"><button type="button" class="btn primary" data-action="close-sign-success">확인</button></div>`
    + `</div>`, 'modal signSuccessModal');
}

// --- the step ---------------------------------------------------------------------------------

function setSubmitBusy(busy) {
  const btn = globalThis.document?.getElementById('btnConfirmSignature');
  if (!btn) return;
  setButtonBusy(btn, busy);
}

function actorNameOf(checked) {
  return checked.actorNameTxt || (checked.allowEmptyActorName ? emptyActorName(checked.actorTypeText) : '');
}

export function signatureActions(ctx) {
  const { drafts } = ctx;
  const openSignatureStep = (mode) => {
    ctx.update((ui) => { ui.signatureModalMode = mode === 'amend' ? 'amend' : 'create'; });
  };
  // A change: its update renders or not.
  const closeSignatureStep = (ui) => {
    ui.signatureModalMode = null;
    ctx.closeDialog('signatureModal');
  };
  const closeSignatureQuietly = () => ctx.update(closeSignatureStep, { render: 'none' });
  let successTimer = null;
  let successSerial = 0;
  // Its time counts from the first frame that shows it.
  const showSignSuccess = (message, sub) => {
    ctx.setElementText('signSuccessMsg', message);
    ctx.setElementText('signSuccessSub', sub);
    ctx.openDialog('signSuccessModal');
    if (successTimer) clearTimeout(successTimer);
    successTimer = null;
    successSerial += 1;
    const serial = successSerial;
    onceDrawn(() => {
      if (serial !== successSerial) return;
      successTimer = setTimeout(() => {
        successTimer = null;
        ctx.closeDialog('signSuccessModal');
      }, SIGN_SUCCESS_MS);
    });
  };

  // Saves are held back until the stored state has been loaded; a seal made
  // before that would live only in memory and be replaced by the load. So a
  // seal asked for during start-up waits for it, and goes on only while the
  // step it was asked from is still open.
  async function waitForLoadedState(mode) {
    if (isStateLoaded()) return true;
    ctx.notify(LOADING_TEXT);
    await whenStateLoaded();
    return ctx.ui.signatureModalMode === mode;
  }

  async function sealAndSave() {
    const d = drafts.composer;
    const checked = checkComposerDraft(d);
    if (typeof checked === 'string') {
      ctx.notify(checked);
      return;
    }
    const fields = buildRecordFromDraft({
      tsISO: checked.tsISO,
      storeType: checked.storeType,
      storeOther: checked.storeOther,
      place: checked.place,
      placeOther: checked.placeOther,
      summary: checked.summary,
      related: checked.relatedClean,
      lv: checked.lvText,
      actorType: d.actorType,
      actorNameChoice: OTHER_CHOICE,
      actorNameOther: actorNameOf(checked),
    }, () => makeId('REC'));
    if (typeof fields === 'string') {
      ctx.notify(fields);
      return;
    }
    const sealed = await createSealedRecord(fields, {
      sealedAt: nowIso(),
      signerLabel: trim(d.signerLabel) || DEFAULT_SIGNER_LABEL,
      reason: trim(d.sealReason) || DEFAULT_CREATE_REASON,
    });
    // Stored first. A failed save takes the page back to the stored state
    // and the draft stays, so the seal can be tried again without leaving a
    // second record behind.
    await ctx.update((_ui, state) => {
      state.records = [sealed, ...(Array.isArray(state.records) ? state.records : [])];
    }, { save: true, render: 'none' });
    // A view that takes the record up (the opened case) answers true.
    let joined = false;
    let caseError = null;
    try {
      joined = (await emitHook('record-sealed', { state: ctx.getState(), record: sealed })).some(Boolean);
    } catch (err) {
      caseError = err;
    }
    prepareNextComposerDraft(d);
    ctx.update((ui) => {
      ui.lastSavedRecordId = sealed.id;
      ui.recordComposerOpen = false;
      closeSignatureStep(ui);
    });
    // The record is stored whatever the case did: the seal is reported as
    // done, and a failure of the case after it as what it is. That notice
    // stays until closed; the seal's own notice shows over it first.
    if (caseError) {
      ctx.notify(caseError.shown
        ? `${CASE_JOIN_FAILED_NOTICE} ${saveFailureNotice(caseError)}` : CASE_JOIN_FAILED_NOTICE, 'sticky');
    }
    let sub = joined ? '증거가 저장되고 선택한 사건에도 자동 반영되었어요.' : '증거가 저장되었습니다.';
    if (caseError) sub = CASE_JOIN_FAILED_SUB;
    showSignSuccess('성공적으로 서명 및 인증이 완료되었습니다!', sub);
    const ev = evaluateIntegrity(sealed);
    ctx.notify(`봉인 완료 ✅ ${ev.trusted ? '기기서명 확인' : '봉인 저장됨'}`);
    ctx.logLine('record sealed', sealed.id, ev.verificationStatus);
    if (caseError) ctx.logLine('ERROR', 'sealed record not added to the open case', sealed.id, caseError);
  }

  async function resealAndSave() {
    const id = trim(ctx.ui.recordEditId);
    const current = id ? findRecord(ctx.getState(), id) : null;
    if (!current) {
      ctx.notify('수정할 기록을 찾을 수 없어요');
      return;
    }
    const d = drafts.amend;
    const checked = checkAmendDraft(d);
    if (typeof checked === 'string') {
      ctx.notify(checked);
      return;
    }
    const base = normalizeRecordIntegrity(current);
    const next = {
      ...base,
      ts: checked.tsISO,
      actor: { type: d.actorType, name: actorNameOf(checked) },
      related: checked.relatedClean,
      place: checked.place,
      placeOther: checked.placeOther,
      storeType: checked.storeType,
      storeOther: checked.storeOther,
      lv: checked.lvText,
      summary: checked.summary,
    };
    const sealed = await amendSealedRecord(base, next, {
      sealedAt: nowIso(),
      signerLabel: trim(d.signerLabel) || DEFAULT_SIGNER_LABEL,
      reason: trim(d.sealReason) || DEFAULT_AMEND_REASON,
    });
    // The state may have been replaced while the seal was awaited: the
    // record is looked up in the state the change runs on. Stored first.
    const found = await ctx.update((_ui, live) => {
      const idx = live.records.findIndex((r) => r && r.id === id);
      if (idx < 0) return false;
      live.records[idx] = sealed;
      return true;
    }, { save: true, render: 'none' });
    if (!found) {
      ctx.notify('수정할 기록을 찾을 수 없어요');
      return;
    }
    ctx.update((ui) => {
      ui.viewRecordId = sealed.id;
      ui.recordEditId = null;
      ui.recordModalTab = 'history';
      ui.recEditRelatedOpen = false;
      resetAmendDraft(d);
      closeSignatureStep(ui);
    });
    ctx.openDialog('recordModal');
    showSignSuccess('성공적으로 서명 및 인증이 완료되었습니다!', '수정 내용이 저장되고 새 revision으로 재봉인되었어요.');
    const ev = evaluateIntegrity(sealed);
    ctx.notify(`정정 봉인 완료 ✅ ${ev.trusted ? '기기서명 확인' : '재봉인 저장됨'}`);
    ctx.logLine('record amended', sealed.id, ev.verificationStatus);
  }

  const actions = {
    'save-record': async () => {
      const checked = checkComposerDraft(drafts.composer);
      if (typeof checked === 'string') {
        ctx.notify(checked);
        return;
      }
      prepareSealTexts(drafts.composer, DEFAULT_CREATE_REASON);
      openSignatureStep('create');
    },
    'confirm-signature-submit': async () => {
      if (sealInFlight) return;
      sealInFlight = true;
      setSubmitBusy(true);
      try {
        const mode = ctx.ui.signatureModalMode === 'amend' ? 'amend' : 'create';
        if (!(await waitForLoadedState(mode))) return;
        if (mode === 'amend') await resealAndSave();
        else await sealAndSave();
      } finally {
        sealInFlight = false;
        setSubmitBusy(false);
      }
    },
    'close-signature-modal': async () => {
      closeSignatureQuietly();
    },
    'close-sign-success': async () => {
      ctx.closeDialog('signSuccessModal');
    },
    'saved-view-record': async () => {
      const id = ctx.ui.lastSavedRecordId;
      if (!id) return;
      ctx.update((ui) => {
        ui.viewRecordId = id;
        ui.recordModalTab = 'current';
      });
      ctx.openDialog('recordModal');
      ctx.logLine('saved modal -> view record', id);
    },
    'saved-close': async () => {
      ctx.closeDialog('savedModal');
    },
  };
  return { actions, openSignatureStep, closeSignatureStep: closeSignatureQuietly, showSignSuccess, sealAndSave, resealAndSave };
}

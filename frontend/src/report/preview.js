// The on-screen A4 report of a case (paperBody) and the preview dialog that
// holds it. Every text is escaped before it enters the markup.

import { abbreviateHash, escapeHtml, formatDateTime, textOr, trimmedText, truncateText } from '../core/util.js';
import { partyLabel, partyTitle, placeLabel, storeLabel } from '../core/vocab.js';
import { sealMetaLookup } from './sealmeta.js';
import { groupByLocalDate, reportRecords, shortId, summaryDedupeKey } from './dedupe.js';
import {
  inclusionBasis, inclusionChips, inclusionReasonText, reportRanks, storedScore,
} from './inclusion.js';
import { hasPeriod, isSnapshotCase } from './payload.js';
import { BUSY_ATTRS } from '../shell/busy.js';

const e = escapeHtml;
const list = (value) => (Array.isArray(value) ? value : []);
const fmt = (value) => textOr(formatDateTime(value));
const fmtOrDash = (value) => (trimmedText(value) ? fmt(value) : '—');
const muted = (text) => `<div class="muted">${e(text)}</div>`;
const byTs = (a, b) => {
  const ta = textOr(a && a.ts);
  const tb = textOr(b && b.ts);
  return ta < tb ? -1 : ta > tb ? 1 : 0;
};

function sealLine(meta) {
  const amended = meta.amendCount > 0;
  return `최초 입력봉인: ${fmtOrDash(meta.originalSealedAt)} · `
    + `${amended ? '최종 수정봉인' : '기록 봉인'}: ${fmtOrDash(meta.lastSealedAt)}`;
}

function historyText(meta) {
  return meta.amendCount > 0
    ? `정정 ${meta.amendCount}회 / REV ${meta.revisionCount}`
    : `원본 / REV ${meta.revisionCount}`;
}

function table(columns, rows) {
  const cols = columns.map(([, width]) => (width ? `<col data-box-w="${width}">` : '<col>')).join('');
  const head = columns.map(([name]) => `<th scope="col">${e(name)}</th>`).join('');
  const body = rows.map((cells) => '<tr>'
    + cells.map((html, i) => `<td data-label="${e(columns[i][0])}">${html}</td>`).join('')
    + '</tr>').join('');
  return `<table class="paperTable paperTableResponsive"><colgroup>${cols}</colgroup>`
    + `<thead><tr>${head}</tr></thead><tbody>${body}</tbody></table>`;
}

function section(heading, inner) {
  return `<section class="paperSection"><h2 class="paperH">${e(heading)}</h2>${inner}</section>`;
}

export function paperHashMarkup(hash) {
  return hash ? `<code class="paperHashValue">${e(hash)}</code>` : '—';
}

function overviewGrid(c, hash) {
  const period = hasPeriod(c) ? `${fmtOrDash(c.timeFrom)} ~ ${fmtOrDash(c.timeTo)}` : '—';
  const parties = list(c.actors).map(partyLabel).join(', ') || '—';
  const basis = isSnapshotCase(c)
    ? '스냅샷 포함: 사건에 명시적으로 포함된 기록(recordIds) 기준'
    : '자동 매칭: 당사자/관련자/기간/키워드 신호 + 점수(랭킹) 기반으로 포함';
  const rows = [
    ['기간', e(period)],
    ['당사자(Actor)', e(parties)],
    ['방어 필요 상황 요약', e(trimmedText(c.query) || '—')],
    ['포함 근거', e(basis)],
    ['무결성 해시(SHA-256)', paperHashMarkup(hash)],
  ];
  const cell = (k, v, last) => `<div class="paperK">${e(k)}</div><div class="paperV"${last ? ' id="paperHashCell"' : ''}>${v}</div>`;
  return `<div class="paperGrid">${rows.map(([k, v], i) => cell(k, v, i === rows.length - 1)).join('')}</div>`;
}

function guidesSection(c) {
  const guides = list(c.advisors).filter((a) => a && typeof a === 'object' && a.state !== 'dismissed').slice(0, 5);
  if (guides.length === 0) return muted('현재 사건에 등록된 핵심 권고가 없어요.');
  return guides.map((g) => {
    const chips = [
      `<span class="chip chipTone">${e(trimmedText(g.level) || 'info')}</span>`,
      '<span class="chip chipTone">—</span>',
      ...list(g.tags).slice(0, 3).map((t) => `<span class="chip">${e(t)}</span>`),
    ].join('');
    return `<div class="advisorBlock"><div class="advisorTitle">${e(trimmedText(g.title) || '권고')}</div>`
      + `<div class="chips">${chips}</div><div class="advisorBody">${e(g.body)}</div></div>`;
  }).join('');
}

function factsSection(records) {
  if (records.length === 0) return muted('기록이 없어요.');
  return groupByLocalDate(records).map((g) => {
    const items = g.records.slice(0, 8).map((r) => `<li><b>${e(partyTitle(r.actor))}</b> `
      + `<span class="muted">(${e(placeLabel(r.place, r.placeOther))})</span>: `
      + `${e(truncateText(r.summary, 120))} <span class="muted">[${e(shortId(r.id))}]</span></li>`).join('');
    const more = g.records.length > 8
      ? muted(`※ ${g.records.length - 8}건 추가 기록은 ‘기록 목록’ 표 참조`) : '';
    return `<div class="paperFactDay"><div class="paperFactKey">${e(g.key)}</div><ul>${items}</ul>${more}</div>`;
  }).join('');
}

// A short id in the narrow ID column: when it has to break, it breaks at
// its ellipsis only ("REC_…" over "09e1").
function idCode(id) {
  const parts = e(shortId(id)).split('…');
  return `<code class="paperId">${parts.map((p, i) => `<span>${p}${i < parts.length - 1 ? '…' : ''}</span>`).join('')}</code>`;
}

const TIMELINE_COLUMNS = [['시간', 86], ['유형', 52], ['주체', 82], ['장소', 68], ['LV', 48], ['내용', 0], ['ID', 56]];

function timelineSection(events, sealMeta) {
  const seen = new Set();
  const rows = [];
  for (const ev of list(events)) {
    if (!ev || typeof ev !== 'object') continue;
    if (ev.kind === 'record' && ev.record && typeof ev.record === 'object') {
      const key = summaryDedupeKey(ev.record);
      if (seen.has(key)) continue;
      seen.add(key);
      const meta = sealMeta(ev.record);
      const vr = meta.vr;
      rows.push([
        e(fmt(vr.ts)), '기록', e(partyTitle(vr.actor)), e(placeLabel(vr.place, vr.placeOther)), e(vr.lv),
        e(truncateText(vr.summary, 140)) + muted(sealLine(meta))
          + muted(`수정이력: ${historyText(meta)} · ${abbreviateHash(meta.integrityHash, 10, 8)}`),
        idCode(vr.id),
      ]);
    } else if (ev.kind === 'step' && ev.step && typeof ev.step === 'object') {
      const s = ev.step;
      rows.push([
        e(fmt(s.ts)), '내 조치 로그', '—', '—', '—',
        e(truncateText(`${textOr(s.name)} — ${textOr(s.note)}`, 160)), '—',
      ]);
    }
  }
  return table(TIMELINE_COLUMNS, rows)
    + '<div class="paperHint">※ 증거 타임라인 표는 중복(유사 문구)을 1회만 보여줘요. 전체 목록은 아래 ‘기록 목록’ 참고.</div>';
}

function stepsSection(c) {
  const steps = list(c.steps).filter((s) => s && typeof s === 'object').slice().sort(byTs);
  if (steps.length === 0) return muted('등록된 내 조치 로그가 없어요.');
  return `<ul class="paperSteps">${steps.map((s) => `<li><b>${e(fmt(s.ts))}</b> — ${e(s.name)}: `
    + `${e(truncateText(s.note, 160))}</li>`).join('')}</ul>`;
}

const RECORD_COLUMNS = [['ID', 56], ['시간', 86], ['유형', 56], ['LV', 46], ['주체', 76], ['장소', 60], ['요약', 0]];

function recordListSection(c, records, sealMeta) {
  const ranks = reportRanks(records, c.scoreByRecordId);
  const snapshot = isSnapshotCase(c);
  const rows = records.map((r) => {
    const meta = sealMeta(r);
    const vr = meta.vr;
    const basis = inclusionBasis(r, c, storedScore(c.scoreByRecordId, r.id), ranks.rankOf(r.id), ranks.total, snapshot);
    const trail = meta.revisionTrail.length > 0 ? muted(`최근 revision: ${meta.revisionTrail.slice(0, 3).join(' / ')}`) : '';
    return [
      idCode(vr.id), e(fmt(vr.ts)), e(storeLabel(vr.storeType, vr.storeOther)), e(vr.lv),
      e(partyTitle(vr.actor)), e(placeLabel(vr.place, vr.placeOther)),
      e(truncateText(vr.summary, 180)) + muted(`포함근거: ${inclusionReasonText(basis)}`) + muted(sealLine(meta))
        + muted(`수정이력: ${historyText(meta)} · 현재 해시 ${abbreviateHash(meta.integrityHash, 10, 8)}`)
        + trail + inclusionChips(basis),
    ];
  });
  return table(RECORD_COLUMNS, rows);
}

function signSection() {
  const box = (title) => `<div class="sigBox"><div class="sigTitle">${e(title)}</div><div class="sigLine"></div>`
    + `<div class="muted">${e('성명/직위 · 서명')}</div></div>`;
  return `<div class="paperSignGrid">${box('작성자')}${box('확인자(검토)')}</div>`;
}

export function paperBody(caseItem, caseRecordList, events, time, hash) {
  const c = caseItem && typeof caseItem === 'object' ? caseItem : {};
  const records = reportRecords(list(caseRecordList).filter((r) => r && typeof r === 'object'));
  const sealMeta = sealMetaLookup();
  return `<h1 class="paperTitle">${e(`${textOr(c.title)} — 사실관계·기록·내 조치 로그 정리서`)}</h1>`
    + `<div class="paperMeta">${e(`사건 ID: ${textOr(c.id)} · 생성: ${fmt(c.createdAt)} · 출력: ${fmt(time)}`)}</div>`
    + overviewGrid(c, hash)
    + section('1) 핵심 권고(대응 가이드)', guidesSection(c))
    + section('2) 사실관계 요약(날짜별)', factsSection(records))
    + section('3) 증거 타임라인(요약)', timelineSection(events, sealMeta))
    + section('4) 내 조치 로그 내역', stepsSection(c))
    + section('5) 기록 목록', recordListSection(c, records, sealMeta))
    + section('6) 확인/서명', signSection());
}

// The dialog around the report; the caller gives what it shows and whether a
// save is under way.
export function paperDialogMarkup(bodyMarkup, { busy = false } = {}) {
  return '<dialog class="modal paperModal" id="paperModal" aria-labelledby="paperModalTitle">'
    + '<div class="modalHead"><div class="paperModalLead"><div class="h2" id="paperModalTitle" role="heading" aria-level="2">사건 보고서(페이퍼)</div>'
    + '<div class="muted">A4 문서 형식으로 바로 PDF 저장할 수 있어요.</div></div>'
    + '<div class="paperModalActions">'
    + `<button type="button" class="btn primary" data-action="print-paper"${busy ? ` ${BUSY_ATTRS}` : ''}>PDF로 저장</button>`
    + '<button type="button" class="btn" data-action="close-paper">닫기</button></div></div>'
    + '<div class="paperViewport" role="region" tabindex="0" aria-label="페이퍼 미리보기"><div class="paperSheet">'
    + `<div class="paperContent">${bodyMarkup}</div></div></div></dialog>`;
}

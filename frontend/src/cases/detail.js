// The timeline detail dialog: a record with its seal history and score
// breakdown, a response guide, or a step of the case's own log.

import { abbreviateHash, escapeHtml, formatDateTime, textOr, truncateText } from '../core/util.js';
import { partyLabel, partyTitle, placeLabel, sameParty, uniqueList } from '../core/vocab.js';
import { recordSealSummary, sealIntact } from '../core/integrity.js';
import { markup } from '../shell/markup.js';
import { caseHasRange, caseRecordIds, recordParties, selectedCase } from '../core/cases.js';
import { scoreBreakdown } from './breakdown.js';

const trim = (v) => textOr(v).trim();
const { dr, ds } = markup;
const fix2 = (n) => Number(n).toFixed(2);
const note = (text) => `<div class="detailNote">${escapeHtml(text)}</div>`;
const when = (t) => (t ? formatDateTime(t) : '—');

const TIMELINE_KINDS = ['record', 'advisor', 'step'];

function revisionRows(revisions) {
  const rows = [...revisions].reverse().map((rev) => {
    const kind = rev.action === 'amend' ? '정정' : rev.action === 'legacy-import' ? '이관' : '원본';
    const reason = trim(rev.reason) || (rev.action === 'amend' ? '정정 봉인' : '초기 봉인');
    return dr(`REV ${textOr(rev.rev)}`, `<div>${escapeHtml(`${kind} · ${when(rev.sealedAt)}`)}</div>`
      + `<div class="muted">${escapeHtml(`${reason} · ${abbreviateHash(rev.hash, 10, 8)}`)}</div>`);
  });
  return ds('Revision 로그', rows.join(''));
}

export function breakdownSection(c, r) {
  const b = scoreBreakdown(c, r);
  const intro = '<div class="muted">아래 값은 <b>Host 엔진이 계산해 저장한 구성요소(스냅샷)</b> 기준으로 표시해요. '
    + (b.hasComponents ? '' : '<span class="muted">(구버전 케이스라 구성요소 스냅샷이 없어서, 일부는 UI에서 보조 계산으로 표시될 수 있어요)</span>')
    + '</div>';
  let rows = dr('스냅샷 포함', caseRecordIds(c).includes(textOr(r.id)) ? '예 (recordIds 포함)' : '아니오');
  if (b.hasRange) rows += dr('기간 필터', b.inRange ? '통과(기간 안)' : '불일치(기간 밖)');
  const off = b.storedScore !== null && Math.abs(b.storedScore - b.computedTotal) > 0.01;
  rows += dr('총점', escapeHtml(fix2(b.shownTotal))
    + (off ? ` <span class="muted">(참고: 계산 ${escapeHtml(fix2(b.computedTotal))})</span>` : ''));
  const keyword = `+${fix2(b.keywordScore)} (${b.hits}/${b.tokens.length} · sim=${fix2(b.textSim)}`
    + (b.words.length ? ` · ${b.words.slice(0, 8).join(', ')}` : '') + ')';
  const actor = b.actorMatch ? `+${fix2(b.actorScore)} (일치)` : '0.00 (불일치)';
  const relatedLabels = uniqueList(b.related.map(partyTitle)).slice(0, 8);
  const related = `+${fix2(b.relatedScore)} (${b.relatedHits}명`
    + (relatedLabels.length ? ` · ${relatedLabels.join(', ')}` : '') + ')';
  const parts = ds('구성 요소', dr('키워드 유사도', escapeHtml(keyword))
    + dr('주 Actor 일치', escapeHtml(actor))
    + dr('관련자 일치', escapeHtml(related)));
  const caseParties = Array.isArray(c.actors) ? c.actors : [];
  const matched = uniqueList(recordParties(r).filter((p) => caseParties.some((q) => sameParty(p, q))).map(partyTitle));
  const rule = '<div class="muted">포함 조건: (1) 기간 필터 통과(설정 시) AND (2) '
    + `<b>주 Actor 일치 OR 관련자 포함 OR 키워드 유사도(sim ≥ ${fix2(b.minTextSim)})</b>`
    + ` AND (3) <b>총점 ≥ ${fix2(b.minScore)}</b>`
    + (b.tokens.length ? '' : ' <span class="muted">(요약이 비어있어도, Actor/관련자 매칭이 없으면 점수가 낮아 제외될 수 있어요)</span>')
    + '</div>';
  const verdict = ds('판정', rule
    + dr('엔진 판정', b.verdict ? '포함 후보' : '제외 후보')
    + (b.tokens.length ? dr('요약 토큰', escapeHtml(b.tokens.slice(0, 12).join(', '))) : '')
    + (matched.length ? markup.chipsMini(matched) : ''));
  return ds('점수 산출 근거', intro + rows + parts + verdict);
}

function recordView(c, record) {
  const s = recordSealSummary(record);
  const r = s.vr;
  const history = dr('최초 입력봉인', escapeHtml(when(s.originalSealedAt)))
    + dr('최종 수정봉인', escapeHtml(when(s.lastSealedAt)))
    + dr('수정이력', escapeHtml(s.amendCount > 0
      ? `정정 ${s.amendCount}회 / REV ${s.revisionCount}` : `원본 / REV ${s.revisionCount}`))
    + dr('현재 해시', escapeHtml(abbreviateHash(s.currentHash, 10, 8)))
    + dr('무결성', sealIntact(s.integrity) ? '무결성 확인' : '검증 필요')
    + (s.revisions.length ? revisionRows(s.revisions) : '');
  const body = '<div class="detailGrid">'
    + dr('사건시각', escapeHtml(formatDateTime(r.ts)))
    + dr('주체', escapeHtml(partyLabel(r.actor)))
    + dr('장소', escapeHtml(placeLabel(r.place, r.placeOther)))
    + ds('내용', note(r.summary))
    + ds('봉인 / 수정 이력', history)
    + breakdownSection(c, r)
    + '</div>';
  return { sub: truncateText(r.summary, 40), body };
}

function advisorView(c, a) {
  const chips = [];
  const parties = Array.isArray(c.actors) ? c.actors : [];
  if (parties.length) chips.push(`Actor ${parties.length}명`);
  if (trim(c.query)) chips.push('요약 있음');
  if (caseHasRange(c)) chips.push('기간 설정');
  const body = '<div class="detailGrid">'
    + dr('시간', escapeHtml(formatDateTime(a.ts)))
    + dr('레벨', escapeHtml(a.level))
    + dr('상태', escapeHtml(a.state))
    + (trim(a.ruleId) ? dr('룰', escapeHtml(a.ruleId)) : '')
    + ds('내용', note(a.body))
    + ds('왜 이 대응 가이드가 뜨나', '<div class="muted">대응 가이드는 사건 설정(관련자/요약/기간/패턴) 기반으로 생성돼요.</div>'
      + markup.chipsMini(chips))
    + '</div>';
  return { sub: truncateText(a.title, 44), body };
}

function stepView(step) {
  const body = '<div class="detailGrid">'
    + dr('시간', escapeHtml(formatDateTime(step.ts)))
    + dr('이름', escapeHtml(step.name))
    + ds('내 조치 로그 메모', note(step.note))
    + ds('왜 포함됐나', '<div class="muted">내 조치 로그는 이 사건에서 직접 저장된 실행/대응 로그라서 타임라인에 항상 포함돼요.</div>')
    + '</div>';
  return { sub: truncateText(step.note, 44), body };
}

const byId = (list, id) => (Array.isArray(list) ? list : []).find((x) => x && typeof x === 'object' && textOr(x.id) === id) || null;

export function timelineDetailView(state, item) {
  const c = selectedCase(state);
  if (!item || !c) return { sub: '사건을 먼저 열어주세요.', body: markup.empty('표시할 데이터가 없어요.', 140) };
  const id = textOr(item.id);
  let view = null;
  if (item.kind === 'record') {
    const rec = byId(state.records, id);
    if (rec) view = recordView(c, rec);
  } else if (item.kind === 'advisor') {
    const a = byId(c.advisors, id);
    if (a) view = advisorView(c, a);
  } else if (item.kind === 'step') {
    const s = byId(c.steps, id);
    if (s) view = stepView(s);
  }
  return view || { sub: '타임라인 상세', body: markup.empty('데이터를 찾을 수 없어요.', 140) };
}

export function timelineDetailDialog(state, ui) {
  const { sub, body } = timelineDetailView(state, ui.viewTimelineItem);
  const head = markup.modalHead('타임라인 상세', sub, markup.btn('닫기', 'close-timeline-detail'));
  return markup.modal('timelineDetailModal', head, `<div class="timelineDetailBody">${body}</div>`, 'modal timelineDetailModal');
}

export function detailActions(ctx) {
  return {
    'view-timeline': async (el) => {
      const id = el?.dataset?.id;
      const kind = el?.dataset?.kind || 'record';
      if (!id || !TIMELINE_KINDS.includes(kind)) return;
      ctx.update((ui) => { ui.viewTimelineItem = { kind, id }; });
      ctx.openDialog('timelineDetailModal');
      ctx.logLine('timeline view', kind, id);
    },
    'close-timeline-detail': async () => {
      ctx.update((ui) => {
        ui.viewTimelineItem = null;
        ctx.closeDialog('timelineDetailModal');
      });
    },
  };
}

// The cases tab: the command deck with its three sub-tabs, the case list and
// the opened case with its timeline.

import { escapeHtml, formatDateTime, textOr, truncateText } from '../core/util.js';
import { buildSectionTabs, markup } from '../shell/markup.js';
import { caseEvents, caseHasRange, caseIdsNewestFirst, selectedCase } from '../core/cases.js';
import { caseTimeline, timelineContext } from './timeline.js';
import { buildCaseForm } from './builder.js';
import { windowBoxAttr } from '../shell/windowed.js';
import { part } from '../shell/keyedparts.js';
import { slotMarkup } from '../shell/slots.js';

const trim = (v) => textOr(v).trim();

export function caseListItem(c, openId) {
  const id = escapeHtml(c.id);
  const query = trim(c.query);
  return `<article class="item${c.id === openId ? ' selected' : ''}">`
    + markup.tags([markup.tag('AI', 'tag ai'), markup.tag(caseHasRange(c) ? '기간' : '기간없음')])
    + `<div class="title itemTitle">${escapeHtml(c.title)}</div>`
    + (query ? `<div class="muted">요약: ${escapeHtml(truncateText(query, 52))}</div>` : '')
    + '<div class="aiTopActions itemActions">'
    + `<button type="button" class="btn primary" data-action="select-case" data-id="${id}">열기</button>`
    + `<button type="button" class="btn" data-action="delete-case" data-id="${id}">삭제</button>`
    + '</div></article>';
}

export function openedCase(c, records) {
  const { events } = caseEvents(c, records);
  const recordEvents = events.filter((e) => e.kind === 'record');
  const bound = (v) => (textOr(v) ? formatDateTime(textOr(v)) : '—');
  const query = trim(c.query);
  const left = `<div><div class="h2" role="heading" aria-level="2">${escapeHtml(c.title)}</div>`
    + '<div class="muted"><span class="badge badgeAI">AI 선별</span> 관련 증거 자동 선별</div>'
    + (caseHasRange(c) ? `<div class="muted">기간: ${escapeHtml(bound(c.timeFrom))} ~ ${escapeHtml(bound(c.timeTo))}</div>` : '')
    + (query ? `<div class="muted">요약: ${escapeHtml(truncateText(query, 90))}</div>` : '')
    + '</div>';
  const right = '<div class="caseTitleRight"><div class="titleActions">'
    + markup.btn('기록추가', 'open-case-update')
    + markup.btn('증빙자료 출력', 'open-paper')
    + markup.btn('목록으로', 'clear-case')
    + '</div></div>';
  const body = recordEvents.length
    ? caseTimeline(recordEvents, timelineContext(c))
    : markup.empty('표시할 항목이 없어요.', 140);
  return `<div class="openedCase"><div class="sectionTitle caseTitleRow">${left}${right}</div>${body}</div>`;
}

export function caseBody(state, ui = {}) {
  const cases = state && state.cases && typeof state.cases === 'object' ? state.cases : {};
  const ids = caseIdsNewestFirst(state);
  const open = selectedCase(state);
  // Until start-up has loaded the stored cases, the list is loading, not empty.
  const loading = Boolean(ui.stateLoading) && ids.length === 0;
  const head = '<div class="sectionTitle caseMainTitle"><div><div class="h2" role="heading" aria-level="2">사건</div>'
    + `<div class="muted">${open
      ? '열어둔 사건의 타임라인을 보고 있어요. 목록으로를 누르면 사건 목록으로 돌아갑니다.'
      : '사건 목록에서 열기를 누르면 이 자리에서 타임라인이 열립니다.'}</div></div>`
    + `<span class="countPill caseCountPill">${loading ? '불러오는 중…' : `총 ${ids.length}개`}</span></div>`;
  if (loading) return head + markup.loading('저장된 사건을 불러오는 중이에요.', 160);
  if (!ids.length) return head + markup.empty('아직 사건이 없어요. 위의 사건기록하기에서 먼저 시작해보세요.', 160);
  if (open) {
    return head + '<div class="caseWorkspace caseWorkspaceSingle"><div class="caseWorkspacePane caseWorkspaceFocusPane">'
      + `<div class="caseWorkspaceScroll caseTimelineScroll" ${windowBoxAttr('timeline')}>${openedCase(open, state.records)}</div></div></div>`;
  }
  const items = ids.map((id) => cases[id]).filter((c) => c && typeof c === 'object')
    .map((c) => caseListItem(c, state.selectedCaseId)).join('');
  return head + '<div class="caseWorkspace caseWorkspaceSingle"><div class="caseWorkspacePane caseWorkspaceListPane caseListPane">'
    + '<div class="caseWorkspacePaneHead"><div class="sideCardTitle">사건 목록</div>'
    + '<div class="muted">열기를 누르면 이 자리에서 타임라인이 열려요.</div></div>'
    + `<div class="caseListScroll"><div class="list caseList">${items}</div></div></div></div>`;
}

const SUB_TABS = [
  { value: 'create', label: '사건기록하기' },
  { value: 'list', label: '사건조회하기' },
  { value: 'print', label: '사건 출력하기' },
];

export function casesTab(state, ui, caseDraft) {
  const tab = ui.caseTab === 'list' || ui.caseTab === 'print' ? ui.caseTab : 'create';
  const bar = buildSectionTabs(SUB_TABS.map((t) => ({
    label: t.label, action: 'switch-case-tab', dataKey: 'caseTab', dataValue: t.value, active: t.value === tab,
  })));
  let panel;
  if (tab === 'create') {
    panel = '<div class="caseCommandPanel caseCommandPanelCreate">'
      + '<div class="muted subTabHint caseCommandHint">사건기록은 이 화면 안에서 바로 이어집니다.</div>'
      + `<div class="caseCommandScroll caseCommandPanelScroll">${buildCaseForm(caseDraft)}</div></div>`;
  } else if (tab === 'print') {
    // The report picker, which the report area fills in; until it does, the
    // panel's scrolling area stays empty.
    panel = '<div class="caseCommandPanel caseCommandPanelPrint">'
      + '<div class="muted subTabHint caseCommandHint">출력할 사건을 선택하면 바로 증빙자료 미리보기로 넘어갑니다.</div>'
      + `<div class="caseCommandScroll caseCommandPanelScroll" id="casePrintPicker">${textOr(slotMarkup('casePrintPicker', state, ui))}</div></div>`;
  } else {
    panel = '<div class="muted caseCommandMeta">사건 목록과 타임라인은 조회 탭에서만 보여줍니다.</div>';
  }
  const deck = `<div class="card caseCommandDeck">${bar}${panel}</div>`;
  const body = tab === 'list'
    ? `<section class="grid oneCol caseBodyGrid"><main class="card">${caseBody(state, ui)}</main></section>`
    : '';
  return `<section class="caseShell ${tab === 'list' ? 'caseShellList' : 'caseShellSolo'}">${part('case-deck', deck)}${body ? part('case-body', body) : ''}</section>`;
}

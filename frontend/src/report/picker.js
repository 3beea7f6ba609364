// The report picker of the cases tab's print sub-tab: every case with its
// number of records and latest record time, newest first, filtered by the
// search text.

import { escapeHtml, formatDateTime, textOr, trimmedText, truncateText } from '../core/util.js';
import { matchesQuery } from '../core/vocab.js';
import { listVersion, windowBoxAttr, windowedItems } from '../shell/windowed.js';

const e = escapeHtml;

// [{ caseItem, count, latest }] sorted by latest record time, descending.
function pickerEntries(state, deps) {
  const s = state && typeof state === 'object' ? state : {};
  const cases = s.cases && typeof s.cases === 'object' ? s.cases : {};
  const entries = deps.caseIdsNewestFirst(s)
    .map((id) => cases[id])
    .filter((c) => c && typeof c === 'object')
    .map((caseItem) => {
      const records = deps.caseRecords(s.records, caseItem);
      let latest = '';
      for (const r of records) {
        const ts = textOr(r && r.ts);
        if (ts > latest) latest = ts;
      }
      return { caseItem, count: records.length, latest };
    });
  return entries.sort((a, b) => (a.latest < b.latest ? 1 : a.latest > b.latest ? -1 : 0));
}

function filterPickerEntries(entries, query) {
  if (!trimmedText(query)) return entries;
  return entries.filter(({ caseItem: c }) => matchesQuery(
    [textOr(c.title), textOr(c.query), textOr(c.status)].join(' '), query,
  ));
}

function pickItem({ caseItem: c, count, latest }, openId) {
  const open = openId !== null && openId !== undefined && textOr(c.id) === textOr(openId);
  return `<div class="paperPickEntry" role="listitem"><button type="button" class="paperPickItem" data-action="pick-paper-case" data-id="${e(c.id)}">`
    + '<div class="paperPickMain">'
    + `<div class="paperPickTitle"><span>${e(trimmedText(c.title) || '제목 없는 사건')}</span>`
    + `${open ? '<span class="tag butter">현재 열림</span>' : ''}</div>`
    + `<div class="paperPickMeta">${e(trimmedText(c.query) ? truncateText(c.query, 70) : '—')}</div>`
    + '</div>'
    + '<div class="paperPickSide">'
    + `<span class="paperPickStat">${e(c.status)}</span>`
    + `<span class="muted">${e(`${count}개 증거`)}</span>`
    + `<span class="muted">${e(latest ? textOr(formatDateTime(latest)) : '—')}</span>`
    + '</div></button></div>';
}

const sameEntry = (a, b) => a.caseItem === b.caseItem && a.count === b.count && a.latest === b.latest;

// The list alone; the search field redraws it in place on every keystroke.
// Drawn in chunks as it scrolls (the list carries windowBoxAttr('picker')).
export function paperPickListItems(state, ui, deps) {
  const shown = filterPickerEntries(pickerEntries(state, deps), ui.paperPickQuery);
  if (shown.length === 0) return '<div class="empty" data-box-h="120">검색 결과가 없어요.</div>';
  const openId = state.selectedCaseId;
  return windowedItems('picker', {
    count: shown.length,
    size: 20,
    version: listVersion('picker', shown, textOr(openId), sameEntry),
    estimate: 90,
    chunkClass: 'pickerChunk',
    itemsHtml: (from, to) => shown.slice(from, to).map((entry) => pickItem(entry, openId)).join(''),
  });
}

export function paperPicker(state, ui, deps) {
  const s = state && typeof state === 'object' ? state : {};
  const cases = s.cases && typeof s.cases === 'object' ? s.cases : {};
  if (Object.keys(cases).length === 0 && ui?.stateLoading) {
    return '<div class="empty loading" role="status" data-box-h="160">저장된 사건을 불러오는 중이에요.</div>';
  }
  if (Object.keys(cases).length === 0) {
    return '<div class="empty" data-box-h="160">아직 사건이 없어요. 먼저 사건을 기록한 뒤 출력할 수 있어요.</div>'
      + '<div class="paperPickEmptyActions">'
      + '<button type="button" class="btn primary" data-action="switch-case-tab" data-case-tab="create">사건기록하기로 이동</button>'
      + '</div>';
  }
  return '<div class="paperPicker">'
    + '<div class="paperPickToolbar">'
    + `<input type="text" class="searchInput paperPickSearch" data-action="search-paper-cases" data-field="q" `
    + `placeholder="사건 제목/요약 검색" aria-label="사건 제목/요약 검색" value="${e(ui.paperPickQuery)}" autocomplete="off" />`
    + '</div>'
    + `<div class="paperPickList" role="list" ${windowBoxAttr('picker')}>${paperPickListItems(s, ui, deps)}</div>`
    + '<div class="muted paperPickHint">선택 즉시 증빙자료 미리보기로 넘어가요.</div>'
    + '</div>';
}

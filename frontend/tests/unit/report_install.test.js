// @vitest-environment happy-dom
// The report's actions in the shell: opening the preview from the picker or
// the open case, closing it, and the picker's search field.
import { beforeEach, describe, expect, it } from 'vitest';
import { getState, replaceState, resetPageState, UiState } from '../../src/shell/pagestate.js';

process.env.TZ = 'Asia/Seoul';

document.body.innerHTML = '<div id="app"></div>';
const ui = await import('../../src/shell/ui.js');
const road = await import('../../src/report/install.js');
const { paperPicker } = await import('../../src/report/picker.js');
road.installReportView();
ui.bindEvents(document.getElementById('app'));

const rec = (id, ts) => ({ id, ts, summary: `${id} 요약`, actor: { type: '학생', name: '학생1' }, related: [], place: '교실', lv: 'LV1' });

function freshState() {
  return {
    v: 10, tab: 'cases', selectedCaseId: 'C_old', records: [rec('R1', '2026-03-18T01:00:00.000Z'), rec('R2', '2026-03-19T01:00:00.000Z')],
    cases: {
      C_old: { id: 'C_old', title: '복도 언쟁', query: '언쟁', status: '진행중', createdAt: '2026-01-01T00:00:00.000Z', recordIds: ['R2'], actors: [], steps: [], advisors: [] },
      C_new: { id: 'C_new', title: '', query: 'x'.repeat(80), status: '종결', createdAt: '2026-02-01T00:00:00.000Z', recordIds: ['R1'], actors: [], steps: [], advisors: [] },
      C_none: { id: 'C_none', title: '기록 없는 사건', query: '', status: '진행중', createdAt: '2026-03-01T00:00:00.000Z', actors: [], steps: [], advisors: [] },
    },
  };
}

const click = async (action, attrs = {}) => {
  const btn = document.createElement('button');
  btn.setAttribute('data-action', action);
  for (const [k, v] of Object.entries(attrs)) btn.setAttribute(k, v);
  document.querySelector('.serviceContent').appendChild(btn);
  await ui.dispatchClick(btn);
};

beforeEach(() => {
  for (const d of document.querySelectorAll('dialog')) if (d.open) d.close();
  resetPageState();
  replaceState(freshState());
  ui.render();
});

describe('report actions', () => {
  it('pick-paper-case opens the preview with a hash and empties the search; close-paper clears both', async () => {
    UiState.paperPickQuery = '복도';
    await click('pick-paper-case', { 'data-id': '  C_old ' });
    expect(UiState.paperCaseId).toBe('C_old');
    expect(UiState.paperHash).toMatch(/^[0-9a-f]{64}$/);
    expect(UiState.paperPickQuery).toBe('');
    const dialog = document.getElementById('paperModal');
    expect(dialog.open).toBe(true);
    expect(dialog.querySelector('.paperGrid code').textContent).toBe(UiState.paperHash);
    expect(dialog.querySelector('.paperTitle').textContent).toBe('복도 언쟁 — 사실관계·기록·내 조치 로그 정리서');
    await click('close-paper');
    expect([UiState.paperCaseId, UiState.paperHash]).toEqual([null, null]);
    expect(document.getElementById('paperModal')).toBeNull();
  });

  it('open-paper takes the open case and hashes anew at each opening; an unknown id does nothing', async () => {
    await click('open-paper');
    const first = UiState.paperHash;
    expect(UiState.paperCaseId).toBe('C_old');
    await new Promise((r) => setTimeout(r, 3));
    await click('case-created-open-paper');
    expect(UiState.paperHash).not.toBe(first);
    await click('close-paper');
    await click('pick-paper-case', { 'data-id': 'nope' });
    expect(UiState.paperCaseId).toBeNull();
    getState().selectedCaseId = null;
    await click('open-paper');
    expect(UiState.paperCaseId).toBeNull();
    expect(document.querySelector('#toast .toastMsg').textContent).toBe('사건을 먼저 선택하세요');
  });

  it('a case deleted while its preview is open drops the dialog at the next render', async () => {
    await click('pick-paper-case', { 'data-id': 'C_new' });
    expect(document.getElementById('paperModal').open).toBe(true);
    delete getState().cases.C_new;
    ui.render();
    expect(document.getElementById('paperModal')).toBeNull();
  });

  it('open-paper-picker and paper-open-case-create move to their sub-tabs; without cases a notice', async () => {
    UiState.paperPickQuery = 'q';
    await click('open-paper-picker');
    expect([getState().tab, UiState.caseTab, UiState.paperPickQuery]).toEqual(['cases', 'print', '']);
    UiState.caseCreateOpen = true;
    await click('paper-open-case-create');
    expect([UiState.caseTab, UiState.caseCreateOpen]).toEqual(['create', false]);
    UiState.paperPickQuery = 'q';
    await click('close-paper-picker');
    expect(UiState.paperPickQuery).toBe('');
    replaceState({ ...freshState(), cases: {} });
    ui.render();
    await click('open-paper-picker');
    expect(document.querySelector('#toast .toastMsg').textContent).toBe('먼저 사건을 만들어주세요');
  });
});

describe('the report picker', () => {
  const host = () => {
    const div = document.createElement('div');
    div.innerHTML = paperPicker(getState(), UiState, road.reportDeps);
    return div;
  };

  it('lists every case by latest record time with its count, status and the open tag', () => {
    const root = host();
    const items = [...root.querySelectorAll('.paperPickItem')];
    expect(items.map((b) => b.dataset.id)).toEqual(['C_old', 'C_new', 'C_none']);
    expect(items.map((b) => b.dataset.action)).toEqual(['pick-paper-case', 'pick-paper-case', 'pick-paper-case']);
    expect(items[0].querySelector('.tag.butter').textContent).toBe('현재 열림');
    expect(items[1].querySelector('.tag')).toBeNull();
    expect(items[1].querySelector('.paperPickTitle').textContent).toBe('제목 없는 사건');
    expect(items[1].querySelector('.paperPickMeta').textContent).toBe(`${'x'.repeat(69)}…`);
    expect([...items[2].querySelectorAll('.paperPickSide > *')].map((s) => s.textContent)).toEqual(['진행중', '0개 증거', '—']);
    expect([...items[0].querySelectorAll('.paperPickSide > *')].map((s) => s.textContent)).toEqual(['진행중', '1개 증거', '2026.03.19  10:00']);
    expect(root.querySelector('.paperPickSearch').getAttribute('placeholder')).toBe('사건 제목/요약 검색');
    expect(root.querySelector('[role="list"]')).not.toBeNull();
  });

  it('the search redraws only the list, so the field and its caret stay', () => {
    const root = host();
    document.body.appendChild(root);
    const field = root.querySelector('.paperPickSearch');
    field.focus();
    field.value = '종결 ';
    field.setSelectionRange(2, 2);
    ui.applyInput(field);
    expect(UiState.paperPickQuery).toBe('종결 ');
    expect(document.activeElement).toBe(field);
    expect(field.selectionStart).toBe(2);
    expect([...root.querySelectorAll('.paperPickItem')].map((b) => b.dataset.id)).toEqual(['C_new']);
    field.value = '없는말';
    ui.applyInput(field);
    expect(root.querySelector('.paperPickList .empty').textContent).toBe('검색 결과가 없어요.');
    root.remove();
  });

  it('without cases: the empty box and the button to the create sub-tab', () => {
    replaceState({ ...freshState(), cases: {} });
    const root = host();
    expect(root.querySelector('.empty').textContent).toBe('아직 사건이 없어요. 먼저 사건을 기록한 뒤 출력할 수 있어요.');
    const btn = root.querySelector('button.btn.primary');
    expect([btn.textContent, btn.dataset.action, btn.dataset.caseTab]).toEqual(['사건기록하기로 이동', 'switch-case-tab', 'create']);
  });
});

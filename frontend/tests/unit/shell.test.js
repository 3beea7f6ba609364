// @vitest-environment happy-dom
// The shell in a DOM: render loop, click and key dispatch, toasts, confirm
// and log, markup builders.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { getState, UiState } from '../../src/shell/pagestate.js';
import { loadShell as loadShellPage } from './shell_page.js';

// One page per file: its listeners stay bound for the page's life, so every
// test starts from the initial states instead of loading the modules again.
let shell = null;

async function loadShell() {
  shell = await loadShellPage();
  return shell;
}

// A view's dialog entry with stand-in markup.
const standIn = (id, build) => shell.ui.registerDialog(id, { ...shell.dialogs[id], build });

const click = (el) => el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
const flush = () => new Promise((r) => setTimeout(r, 0));

describe('notices', () => {
  let n;
  beforeEach(async () => {
    ({ notices: n } = await loadShell());
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  test('a toast shows for 1200 ms, one with an action for 6000 ms; the second replaces the first', () => {
    const toast = document.getElementById('toast');
    n.notify('첫째');
    vi.advanceTimersToNextFrame();
    vi.advanceTimersByTime(1000);
    n.notify('기록 삭제됨', 'undo', { undo: () => {} });
    expect(toast.querySelector('.toastMsg').textContent).toBe('기록 삭제됨');
    expect(toast.querySelector('.toastAct').hidden).toBe(false);
    expect(toast.querySelector('.toastAct').textContent).toBe('되돌리기');
    vi.advanceTimersToNextFrame();
    vi.advanceTimersByTime(5900);
    expect(toast.classList.contains('show')).toBe(true);
    vi.advanceTimersByTime(200);
    expect(toast.classList.contains('show')).toBe(false);

    n.notify('plain');
    vi.advanceTimersToNextFrame();
    vi.advanceTimersByTime(1199);
    expect(toast.classList.contains('show')).toBe(true);
    vi.advanceTimersByTime(2);
    expect(toast.classList.contains('show')).toBe(false);
  });

  test('a toast\'s time counts from the frame that first shows it; a notice of work under way stays', () => {
    const toast = document.getElementById('toast');
    const frames = [];
    const raf = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((fn) => frames.push(fn));
    try {
      n.notify('늦게 그려진 알림');
      vi.advanceTimersByTime(3000);
      expect(toast.classList.contains('show')).toBe(true);
      frames.splice(0).forEach((fn) => fn(0));
      vi.advanceTimersByTime(1199);
      expect(toast.classList.contains('show')).toBe(true);
      vi.advanceTimersByTime(2);
      expect(toast.classList.contains('show')).toBe(false);

      // A frame of a notice that another replaced starts no timer of its own.
      n.notify('먼저');
      n.notify('복구 중 · 기록 검증 1/2', 'progress');
      frames.splice(0).forEach((fn) => fn(0));
      vi.advanceTimersByTime(60000);
      shell.ui.render();
      const now = document.getElementById('toast');
      expect(now.classList.contains('show')).toBe(true);
      expect(now.querySelector('.toastMsg').textContent).toBe('복구 중 · 기록 검증 1/2');
      n.notify(null, 'progress');
      expect(now.classList.contains('show')).toBe(false);
    } finally {
      raf.mockRestore();
    }
  });

  test('an undo toast followed by a plain toast loses its undo; the undo runs once', async () => {
    const undo = vi.fn();
    const toast = document.getElementById('toast');
    n.notify('삭제됨', 'undo', { undo });
    n.notify('다른 알림');
    expect(toast.querySelector('.toastAct').hidden).toBe(true);
    await n.runToastAction();
    expect(undo).not.toHaveBeenCalled();

    n.notify('삭제됨', 'undo', { undo });
    click(toast.querySelector('.toastAct'));
    click(toast.querySelector('.toastAct'));
    await vi.advanceTimersByTimeAsync(0);
    expect(undo).toHaveBeenCalledTimes(1);
    expect(toast.classList.contains('show')).toBe(false);
  });

  test('a lasting notice stays 10 s, also across renders, until a later notice replaces it', () => {
    const shown = () => {
      const el = document.getElementById('toast');
      return el.classList.contains('show') ? el.querySelector('.toastMsg').textContent : null;
    };
    n.notify('복구용 저장소에 보관했어요', 'lasting');
    vi.advanceTimersByTime(4000);
    shell.ui.render();
    expect(shown()).toBe('복구용 저장소에 보관했어요');
    vi.advanceTimersByTime(5900);
    expect(shown()).toBe('복구용 저장소에 보관했어요');
    vi.advanceTimersByTime(200);
    expect(shown()).toBeNull();
    shell.ui.render();
    expect(shown()).toBeNull();

    n.notify('복구용 저장소에 보관했어요', 'lasting');
    n.notify('채널: 상담');
    vi.advanceTimersByTime(1300);
    shell.ui.render();
    expect(shown()).toBeNull();
  });

  test('a notice that stays: across time and renders, beneath a later notice, until closed or put away by its text', async () => {
    const shown = () => {
      const el = document.getElementById('toast');
      return el.classList.contains('show') ? el.querySelector('.toastMsg').textContent : null;
    };
    n.notify('복구 중단 · 이유', 'sticky');
    vi.advanceTimersByTime(60000);
    shell.ui.render();
    expect(shown()).toBe('복구 중단 · 이유');
    expect(document.querySelector('#toast .toastAct').textContent).toBe('닫기');
    n.notify('백업 파일 선택됨');
    vi.advanceTimersByTime(1300);
    expect(shown()).toBe('복구 중단 · 이유');
    // Another text leaves it; its own text puts it away for good.
    n.closeStickyToast('다른 알림');
    expect(shown()).toBe('복구 중단 · 이유');
    n.closeStickyToast('복구 중단 · 이유');
    expect(shown()).toBeNull();
    n.notify('다음 알림');
    vi.advanceTimersByTime(1300);
    shell.ui.render();
    expect(shown()).toBeNull();
    // Put away while a later notice shows over it: that one stays its time,
    // and it does not come back.
    n.notify('복구 중단 · 이유', 'sticky');
    n.notify('복구 중 · 백업 파일 확인');
    n.closeStickyToast('복구 중단 · 이유');
    expect(shown()).toBe('복구 중 · 백업 파일 확인');
    vi.advanceTimersByTime(1300);
    expect(shown()).toBeNull();
    n.notify('닫을 알림', 'sticky');
    click(document.querySelector('#toast .toastAct'));
    await vi.advanceTimersByTimeAsync(0);
    expect(shown()).toBeNull();
  });

  test('the toast moves into the dialog on top when the focus is in none, and back into the shell', () => {
    const host = () => document.getElementById('toast').parentElement;
    // Laid out before the composer, opened after it: on top.
    document.querySelector('.container').insertAdjacentHTML('beforeend',
      '<dialog id="stepOnTop"><button>ok</button></dialog><dialog id="formBeneath"><input></dialog>');
    const top = document.getElementById('stepOnTop');
    const beneath = document.getElementById('formBeneath');
    beneath.showModal();
    shell.markup.openDialog('stepOnTop');
    document.activeElement?.blur();
    n.reparentToast();
    expect(host().id).toBe('stepOnTop');
    top.close();
    n.reparentToast();
    expect(host().id).toBe('formBeneath');
    beneath.close();
    n.reparentToast();
    expect(host().classList.contains('container')).toBe(true);
  });

  test('without a toast element notices are dropped silently', () => {
    document.getElementById('toast').remove();
    expect(() => n.notify('x')).not.toThrow();
    expect(() => n.notify('x', 'undo', { undo: () => {} })).not.toThrow();
  });

  test('a notice of a kind that does not exist throws and changes nothing shown', () => {
    n.notify('그대로');
    for (const kind of ['later', 'toString', '']) expect(() => n.notify('x', kind)).toThrow(TypeError);
    expect(document.querySelector('#toast .toastMsg').textContent).toBe('그대로');
  });

  test('the log keeps the last 200 lines and writes values after the message', () => {
    n.clearLog();
    for (let i = 1; i <= 201; i += 1) n.logLine('line', i);
    const lines = n.logEntries();
    expect(lines).toHaveLength(200);
    expect(lines[0]).toMatch(/\] line 2$/);
    expect(lines[199]).toMatch(/\] line 201$/);
    n.logLine('ERROR', new TypeError('boom'), { a: 1 }, 'text');
    expect(n.logEntries().at(-1)).toMatch(/^\[.+\] ERROR TypeError: boom \[object Object\] text$/);
  });
});

describe('confirm dialog', () => {
  let n;
  beforeEach(async () => {
    ({ notices: n } = await loadShell());
  });

  test('answers yes and no through its buttons, and no on cancel', async () => {
    const yes = n.confirmDialog('이 기록을 삭제할까요?');
    expect(document.getElementById('confirmMessage').textContent).toBe('이 기록을 삭제할까요?');
    expect(document.getElementById('confirmModal').open).toBe(true);
    click(document.querySelector('[data-action="confirm-yes"]'));
    expect(await yes).toBe(true);
    expect(document.getElementById('confirmModal').open).toBe(false);

    const no = n.confirmDialog('q');
    click(document.querySelector('[data-action="confirm-no"]'));
    expect(await no).toBe(false);

    const cancelled = n.confirmDialog('q');
    document.getElementById('confirmModal').dispatchEvent(new Event('cancel', { cancelable: true }));
    expect(await cancelled).toBe(false);
  });

  test('Escape while a confirmation waits answers no', async () => {
    const answer = n.confirmDialog('q');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(await answer).toBe(false);
  });

  test('without its element the platform box answers', async () => {
    document.getElementById('confirmModal').remove();
    window.confirm = vi.fn(() => true);
    expect(await n.confirmDialog('q')).toBe(true);
    window.confirm = vi.fn(async () => false);
    expect(await n.confirmDialog('q')).toBe(false);
  });
});

describe('render loop and dispatch', () => {
  let ui;
  let n;
  beforeEach(async () => {
    ({ ui, notices: n } = await loadShell());
  });

  test('the shell: sidebar, top bar, home content, dialogs, toast last and hidden', () => {
    const frame = document.querySelector('.container.mobileRefined.iphonePremium.fluidDesktopShell > .appFrame');
    expect(frame).not.toBeNull();
    expect(frame.querySelector('aside.serviceSidebar .serviceLogo.active')).not.toBeNull();
    expect(frame.querySelectorAll('.topNav .topNavBtn')).toHaveLength(3);
    expect(frame.querySelector('.serviceContent > section.homeSection > main.homeMain .homeFeedCard')).not.toBeNull();
    expect(frame.querySelector('#confirmModal')).not.toBeNull();
    expect(frame.querySelector('#logsModal')).not.toBeNull();
    const toast = document.getElementById('toast');
    expect(toast.classList.contains('show')).toBe(false);
    expect(toast.getAttribute('role')).toBe('status');
  });

  test('the legal button shows the legal hub while the stored tab becomes records', async () => {
    click(document.querySelector('.topNavBtnLegal .topNavLabel'));
    await flush();
    expect(document.querySelector('.legalSection .legalHub')).not.toBeNull();
    expect(getState().tab).toBe('legal');
    expect(document.querySelector('.topNavBtnLegal').getAttribute('aria-current')).toBe('page');

    click(document.querySelector('[data-tab="cases"]'));
    await flush();
    expect(getState().tab).toBe('cases');
    expect(document.querySelector('.topNavBtn.active').dataset.tab).toBe('cases');
    // The log line follows the save, which waits for the next frame.
    for (let i = 0; i < 50 && !n.logEntries().some((l) => l.endsWith('tab -> cases')); i += 1) await flush();
    expect(n.logEntries().some((l) => l.endsWith('tab -> cases'))).toBe(true);

    click(document.querySelector('.serviceLogoGlyph'));
    await flush();
    expect(document.querySelector('.homeFeedCard')).not.toBeNull();
  });

  test('unknown and inherited action names are ignored; a throwing handler leaves one ERROR line', async () => {
    const before = document.getElementById('app').innerHTML;
    for (const name of ['no-such-action', 'constructor', '__proto__', 'toString', '']) {
      const b = document.createElement('button');
      b.setAttribute('data-action', name);
      document.querySelector('.serviceContent').appendChild(b);
      click(b);
      b.remove();
    }
    await flush();
    expect(document.getElementById('app').innerHTML).toBe(before);

    ui.registerActions({ 'test-throw': () => { throw new Error('handler broke'); } });
    const b = document.createElement('button');
    b.setAttribute('data-action', 'test-throw');
    b.innerHTML = '<span class="inner">x</span>';
    document.querySelector('.serviceContent').appendChild(b);
    n.clearLog();
    click(b.querySelector('.inner'));
    await flush();
    expect(n.logEntries().filter((l) => /\] ERROR Error: handler broke$/.test(l))).toHaveLength(1);
    expect(document.querySelector('#toast .toastMsg').textContent).toBe('오류 발생: 로그를 확인하세요');
    click(document.querySelector('[data-tab="records"]'));
    await flush();
    expect(document.querySelector('.topNavBtn.active').dataset.tab).toBe('records');
  });

  test('rapid repeated clicks on tabs end on the last one with the state intact', async () => {
    getState().records.push({ id: 'REC_keep' });
    for (let i = 0; i < 31; i += 1) {
      const tab = ['records', 'cases', 'legal', 'home'][i % 4];
      const el = document.querySelector(`[data-route-tab="${tab}"]`);
      click(el);
    }
    await flush();
    expect(document.querySelector('.legalHub')).not.toBeNull();
    expect(document.querySelector('.topNavBtn.active').dataset.tab).toBe('legal');
    expect(getState().records.map((r) => r.id)).toEqual(['REC_keep']);
  });

  test('a render while a toast shows starts the rebuilt toast hidden', () => {
    n.notify('x');
    ui.render();
    expect(document.getElementById('toast').classList.contains('show')).toBe(false);
  });

  test('flagged dialogs are re-opened in order; Escape on settings clears its flag', async () => {
    standIn('settingsModal', () => '<dialog class="modal" id="settingsModal"></dialog>');
    UiState.settingsOpen = true;
    ui.render();
    expect(document.getElementById('settingsModal').open).toBe(true);
    expect(document.querySelector('.sidebarSettingsBtn').classList.contains('active')).toBe(true);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(UiState.settingsOpen).toBe(false);
    expect(document.getElementById('settingsModal').open).toBe(false);
  });

  test('with the composer and the signature step flagged, the signature step opens last (on top)', () => {
    standIn('recordComposerModal', () => '<dialog class="modal" id="recordComposerModal"></dialog>');
    standIn('signatureModal', () => '<dialog class="modal" id="signatureModal"></dialog>');
    const opened = [];
    const original = HTMLDialogElement.prototype.showModal;
    HTMLDialogElement.prototype.showModal = function showModal() {
      opened.push(this.id);
      return original.call(this);
    };
    try {
      UiState.recordComposerOpen = true;
      UiState.signatureModalMode = 'create';
      ui.render();
    } finally {
      HTMLDialogElement.prototype.showModal = original;
    }
    expect(opened).toEqual(['recordComposerModal', 'signatureModal']);
    // The DOM order of the shell's dialogs follows the layout table.
    const ids = Array.from(document.querySelectorAll('dialog')).map((d) => d.id);
    expect(ids.indexOf('signatureModal')).toBeLessThan(ids.indexOf('recordComposerModal'));
    UiState.recordComposerOpen = false;
    UiState.signatureModalMode = null;
  });

  test('a render keeps the nodes of unchanged parts and stacks kept dialogs in the reopen order', async () => {
    const { dialogOpenedAt } = await import('../../src/shell/opened.js');
    standIn('recordComposerModal', () => '<dialog class="modal" id="recordComposerModal"></dialog>');
    standIn('signatureModal', () => `<dialog class="modal" id="signatureModal">${UiState.signatureModalMode}</dialog>`);
    ui.render();
    const sidebar = document.querySelector('.serviceSidebar');
    const content = document.querySelector('.serviceContent');
    UiState.signatureModalMode = 'create';
    ui.render();
    const sig = document.getElementById('signatureModal');
    // The composer opens after the signature step; the render puts the
    // signature step back on top without re-creating it.
    UiState.recordComposerOpen = true;
    ui.render();
    const composer = document.getElementById('recordComposerModal');
    expect(document.getElementById('signatureModal')).toBe(sig);
    expect([sig.open, composer.open]).toEqual([true, true]);
    expect(dialogOpenedAt(sig)).toBeGreaterThan(dialogOpenedAt(composer));
    expect(document.querySelector('.serviceSidebar')).toBe(sidebar);
    expect(document.querySelector('.serviceContent')).toBe(content);
    // A changed dialog is drawn anew; a dialog without a flag closes.
    UiState.signatureModalMode = 'amend';
    document.getElementById('logsModal').showModal();
    n.notify('알림');
    ui.render();
    expect(document.getElementById('signatureModal')).not.toBe(sig);
    expect(document.getElementById('signatureModal').open).toBe(true);
    expect(document.getElementById('logsModal').open).toBe(false);
    expect(document.getElementById('toast').classList.contains('show')).toBe(false);
    expect(document.getElementById('recordComposerModal')).toBe(composer);
    UiState.recordComposerOpen = false;
    UiState.signatureModalMode = null;
  });

  test('typing in a search field renders on every keystroke and keeps focus and caret', () => {
    ui.registerInputKind('search-paper-cases', (_field, value) => {
      UiState.paperPickQuery = value;
      ui.render();
    });
    ui.registerTabView('cases', () => `<div class="grid oneCol"><input id="pick" data-action="search-paper-cases" data-field="q" value="${UiState.paperPickQuery}"><div id="echo">${UiState.paperPickQuery}</div></div>`);
    getState().tab = 'cases';
    ui.render();
    let input = document.getElementById('pick');
    input.focus();
    input.value = 'abc';
    input.setSelectionRange(2, 2);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    expect(document.getElementById('echo').textContent).toBe('abc');
    input = document.getElementById('pick');
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([2, 2]);
  });

  test('close events during a render reset nothing; a later close applies the reset', async () => {
    standIn('paperModal', () => '<dialog class="modal" id="paperModal"></dialog>');
    UiState.paperCaseId = 'CASE_1';
    ui.render();
    document.getElementById('paperModal').dispatchEvent(new Event('close'));
    expect(UiState.paperCaseId).toBe('CASE_1');
    await flush();
    document.getElementById('paperModal').dispatchEvent(new Event('close'));
    expect(UiState.paperCaseId).toBeNull();
    expect(UiState.paperHash).toBeNull();
  });

  test('keys pressed right after a render leave the page whole', () => {
    ui.render();
    for (const key of ['Escape', 'Enter', ' ', 'a', 'Tab']) {
      window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: key === 'Enter', bubbles: true }));
    }
    expect(document.querySelector('.homeFeedCard')).not.toBeNull();
  });

  test('input kinds write drafts; Enter in a filter field clicks its apply button', async () => {
    const applied = vi.fn();
    ui.registerActions({ 'apply-record-filters': applied });
    document.querySelector('.serviceContent').insertAdjacentHTML('beforeend',
      '<input data-action="draft-record-filters" data-field="actor" id="f1">'
      + '<input data-action="draft-record-filters" id="f2">'
      + '<button data-action="apply-record-filters">apply</button>');
    const f1 = document.getElementById('f1');
    f1.value = '김학부모';
    f1.dispatchEvent(new Event('input', { bubbles: true }));
    expect(UiState.recFilterActorDraft).toBe('김학부모');
    const f2 = document.getElementById('f2');
    f2.value = 'ignored';
    f2.dispatchEvent(new Event('input', { bubbles: true }));
    expect(UiState.recFilterKeywordDraft).toBe('');
    f1.value = '이학생';
    f1.dispatchEvent(new Event('change', { bubbles: true }));
    expect(UiState.recFilterActorDraft).toBe('이학생');
    f1.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await flush();
    expect(applied).toHaveBeenCalledTimes(1);
  });

  test('flashStep highlights for 1800 ms and restarts on a second step', () => {
    vi.useFakeTimers();
    try {
      ui.flashStep('STEP_a');
      vi.advanceTimersByTime(1000);
      ui.flashStep('STEP_b');
      vi.advanceTimersByTime(1000);
      expect(UiState.flashStepId).toBe('STEP_b');
      vi.advanceTimersByTime(900);
      expect(UiState.flashStepId).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  test('requireOpenCase gives the selected case or shows the notice', () => {
    expect(ui.requireOpenCase()).toBeNull();
    expect(document.querySelector('#toast .toastMsg').textContent).toBe('사건을 먼저 선택하세요');
    getState().cases.CASE_1 = { id: 'CASE_1', title: 't' };
    getState().selectedCaseId = 'CASE_1';
    expect(ui.requireOpenCase()?.id).toBe('CASE_1');
    getState().selectedCaseId = '__proto__';
    expect(ui.requireOpenCase('먼저')).toBeNull();
  });
});

describe('markup builders', () => {
  test('texts are escaped, markup arguments kept', async () => {
    const { markup, buildSectionTabs, datalistMarkup } = await import('../../src/shell/markup.js');
    const evil = '<img src=x onerror=alert(1)>"\'&';
    const escaped = '&lt;img src=x onerror=alert(1)&gt;&quot;&#039;&amp;';
    // The page's policy refuses style attributes: the height goes as data.
    expect(markup.empty(evil, 90)).toBe(`<div class="empty" data-box-h="90">${escaped}</div>`);
    // Without a height of its own the box takes the style sheet's sizes.
    expect(markup.empty('x')).toBe('<div class="empty">x</div>');
    expect(markup.tag(evil)).toBe(`<span class="tag">${escaped}</span>`);
    expect(markup.chips([evil])).toContain(`<span class="chip">${escaped}</span>`);
    expect(markup.chips([])).toBe('<div class="muted">—</div>');
    expect(markup.chipsMini([])).toBe('');
    expect(markup.tags(['<b>x</b>', '', null])).toBe('<div class="tags mini"><b>x</b></div>');
    expect(markup.modalHead(evil, '', '<i>r</i>')).toBe(`<div class="modalHead"><div><div class="h2" role="heading" aria-level="2">${escaped}</div></div><i>r</i></div>`);
    // A dialog is named by its title.
    expect(markup.modal('m', markup.modalHead('제목', ''), '<p></p>'))
      .toBe('<dialog class="modal" id="m" aria-labelledby="mTitle"><div class="modalHead"><div><div class="h2" id="mTitle" role="heading" aria-level="2">제목</div></div></div><p></p></dialog>');
    expect(markup.dr(evil, '<b>v</b>')).toBe(`<div class="detailRow"><div class="k">${escaped}</div><div class="v"><b>v</b></div></div>`);
    expect(markup.btnData('L', 'view-record', { id: evil, evidenceTab: 'list' }))
      .toBe(`<button type="button" class="btn" data-action="view-record" data-id="${escaped}" data-evidence-tab="list">L</button>`);
    expect(datalistMarkup('d', [evil])).toBe(`<datalist id="d"><option value="${escaped}"></option></datalist>`);
    const tabs = buildSectionTabs([
      { label: evil, action: 'switch-case-tab', dataKey: 'tab', dataValue: 'list', active: true },
      { label: 'b', action: 'switch-case-tab', dataKey: 'tab', dataValue: 'print', active: false },
    ]);
    // Plain buttons: the one shown is the current one.
    expect(tabs).toBe('<div class="sectionTabs" role="group">'
      + `<button type="button" class="sectionTab active" aria-current="true" data-action="switch-case-tab" data-tab="list">${escaped}</button>`
      + '<button type="button" class="sectionTab" data-action="switch-case-tab" data-tab="print">b</button></div>');
  });
});

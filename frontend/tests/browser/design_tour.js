// A tour of every tab and dialog of the page, one view at a time, for
// screenshots. It is the body of `async (step) => { ... }`; the runner puts
// `const SAMPLE_STATE = <state JSON>;` before it, calls it with 0, 1, 2, ...
// and after each answer takes its turn:
//   "reload"       reload the page, then call the next step
//   "shot NAME"    take a screenshot named NAME, then call the next step
//   "skip NAME"    the view is not built into this page; call the next step
//   "ok N"         the tour has ended after N steps
// Anything else is a failure. Used by the browser tests (Chromium) and by
// the desktop test that photographs the program's own window; both put
// page_store.js before it.

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
// Limits are upper bounds for a slow, busy machine; each wait ends as soon as
// its condition holds.
const until = async (fn, what, ms = 60000) => {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const v = fn();
    if (v) return v;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
};
const $ = (sel) => document.querySelector(sel);
const click = (sel) => {
  const el = typeof sel === 'string' ? $(sel) : sel;
  if (!el) throw new Error(`missing ${sel}`);
  el.click();
};
const type = (sel, value, kind = 'input') => {
  const el = $(sel);
  if (!el) throw new Error(`missing ${sel}`);
  el.value = value;
  el.dispatchEvent(new Event(kind, { bubbles: true }));
};
// A control that the shell does not show, clicked once.
const runAction = (action, data = {}) => {
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.setAttribute('data-action', action);
  for (const [k, v] of Object.entries(data)) btn.setAttribute(`data-${k}`, v);
  btn.style.display = 'none';
  ($('.serviceContent') || document.body).appendChild(btn);
  btn.click();
  btn.remove();
};
const openDialogs = () => [...document.querySelectorAll('dialog[open]')];
const closeAll = async () => {
  for (let i = 0; i < 6 && openDialogs().length; i += 1) {
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await sleep(80);
    for (const d of openDialogs()) d.close();
    await sleep(80);
  }
};
// The update notice lies over the bottom right corner; it is not part of the tour.
// Waits for every running transition and animation that ends to end.
const transitionsEnded = async () => {
  const running = () => document.getAnimations()
    .filter((a) => a.playState === 'running' && Number.isFinite(a.effect?.getComputedTiming().endTime));
  for (let list = running(), i = 0; list.length && i < 20; list = running(), i += 1) {
    await Promise.all(list.map((a) => a.finished.catch(() => {})));
  }
};
const settle = async () => {
  const notice = document.getElementById('update-toast');
  if (notice) notice.style.visibility = 'hidden';
  await frames();
  await transitionsEnded();
  // The screenshot itself waits for a paint.
  await frames();
};
const tab = async (name, ready) => {
  await closeAll();
  click(name === 'home' ? '.serviceLogo' : `.topNavBtn[data-tab="${name}"]`);
  await until(ready, `the ${name} tab`);
};
const caseTab = async (value) => {
  await tab('cases', () => $('.topNavBtn.active[data-tab="cases"]'));
  const btn = $(`[data-action="switch-case-tab"][data-case-tab="${value}"]`);
  if (!btn) return false;
  btn.click();
  await until(() => $(`.sectionTab.active[data-action="switch-case-tab"][data-case-tab="${value}"]`), `the ${value} case tab`);
  return true;
};
// Opens a dialog and waits for it; `optional` dialogs that do not appear in
// time (views not built into this page) are skipped, and so is the step when
// `open` answers 'skip'.
const dialogShot = async (id, open, { optional = false } = {}) => {
  if ((await open()) === 'skip') return 'skip';
  try {
    await until(() => document.getElementById(id)?.open, `dialog ${id}`, optional ? 20000 : 60000);
  } catch (err) {
    if (optional) return 'skip';
    throw err;
  }
  return 'shot';
};
// A step that shows dialog `id`. Every dialog of the page's dialog table has
// one (tests/unit/design_tour.test.js reads these steps).
const dialogStep = (name, id, open, options) => [name, () => dialogShot(id, open, options)];
const firstCard = () => $('.recMini [data-action="view-record"]');

const steps = [
  ['seed', async () => {
    await pageStore('clear');
    await pageStore('put', 'hearthlog_state_v1', JSON.stringify(SAMPLE_STATE));
    return 'reload';
  }],
  ['home', async () => {
    await until(() => $('.homeFeedCard'), 'the home feed');
    await until(() => $('.homeFeedImage')?.complete, 'the home picture');
    // The stored state is in place once the records tab lists it; until the
    // load has ended, start-up shows the home tab again.
    await until(() => {
      if ($('.recMini')) return true;
      click('.topNavBtn[data-tab="records"]');
      return false;
    }, 'the loaded records', 120000);
    await tab('home', () => $('.homeFeedCard'));
    return 'shot';
  }],
  ['records', async () => {
    await tab('records', () => $('.recMini'));
    return 'shot';
  }],
  ['records-filtered-empty', async () => {
    await tab('records', () => $('.recMini'));
    type('#mfKw', '없는말없는말');
    click('[data-action="apply-record-filters"]');
    await until(() => $('.recordsListScroll .empty'), 'the empty list');
    return 'shot';
  }],
  ['legal', async () => {
    click('[data-action="clear-record-filters"]');
    await tab('legal', () => $('.legalHub'));
    return 'shot';
  }],
  ['cases-create', async () => ((await caseTab('create')) ? 'shot' : 'skip')],
  ['cases-list', async () => {
    if (!(await caseTab('list'))) return 'skip';
    // The list shows once no case is open.
    const back = $('[data-action="clear-case"]');
    if (back) {
      back.click();
      await until(() => !$('[data-action="clear-case"]'), 'the case list');
    }
    return 'shot';
  }],
  ['cases-open', async () => {
    if (!(await caseTab('list'))) return 'skip';
    const open = $('[data-action="select-case"]');
    if (!open) return 'skip';
    open.click();
    await until(() => $('.tItem, .timelineWrap, .caseShell .empty'), 'the opened case');
    return 'shot';
  }],
  ['cases-print', async () => ((await caseTab('print')) ? 'shot' : 'skip')],
  dialogStep('composer-empty', 'recordComposerModal', async () => {
    await tab('records', () => $('.recMini'));
    click('[data-action="open-record-composer"]');
    await until(() => $('#recordSummary'), 'the composer');
    type('#recordSummary', '');
  }),
  dialogStep('composer-ready', 'recordComposerModal', async () => {
    if (!$('#recordComposerModal')?.open) click('[data-action="open-record-composer"]');
    await until(() => $('#recordSummary'), 'the composer');
    type('#recordSummary', '3교시 쉬는 시간 복도에서 학부모가 고성으로 항의함. 담임 면담을 요구.');
    const name = $('#recordActorRow [data-field="actorNameOther"]');
    if (name && !name.value) {
      if (name.tagName === 'SELECT') {
        name.value = name.options[name.options.length - 1].value;
        name.dispatchEvent(new Event('change', { bubbles: true }));
      } else type('#recordActorRow [data-field="actorNameOther"]', '학생1');
    }
    await until(() => !$('#btnSaveRecord')?.disabled, 'an enabled save button');
  }),
  dialogStep('signature', 'signatureModal', async () => {
    click('#btnSaveRecord');
  }),
  dialogStep('sign-success', 'signSuccessModal', async () => {
    click('#signatureModal [data-action="confirm-signature-submit"]');
    await until(() => $('#signSuccessModal')?.open, 'the success dialog');
  }),
  dialogStep('record-current', 'recordModal', async () => {
    await closeAll();
    await tab('records', () => $('.recMini'));
    click(firstCard());
  }),
  dialogStep('record-edit-hint', 'recordModal', async () => {
    click('[data-action="switch-record-modal-tab"][data-record-modal-tab="edit"]');
    await until(() => $('.recordEditHint'), 'the edit hint');
  }),
  dialogStep('record-edit-form', 'recordModal', async () => {
    click('.recordEditHint [data-action="start-edit-record"]');
    await until(() => $('#recordEditSummary'), 'the amend form');
    type('#recordEditSummary', '');
  }),
  dialogStep('record-amend-signature', 'signatureModal', async () => {
    type('#recordEditSummary', `${$('#recordEditSummary').defaultValue || '기록'} (정정: 시각 확인)`);
    await until(() => !$('#btnSaveRecordAmend')?.disabled, 'an enabled amend button');
    click('#btnSaveRecordAmend');
  }),
  dialogStep('record-history', 'recordModal', async () => {
    click('#signatureModal [data-action="confirm-signature-submit"]');
    await until(() => $('#recordModal')?.open && $('.revisionItem.latest'), 'the history tab');
    const success = $('#signSuccessModal');
    if (success?.open) success.close();
  }),
  dialogStep('confirm', 'confirmModal', async () => {
    await closeAll();
    $('#confirmMessage').textContent = '이 기록을 삭제할까요?';
    $('#confirmModal').showModal();
  }),
  dialogStep('logs', 'logsModal', async () => {
    await closeAll();
    runAction('open-logs');
  }),
  dialogStep('settings', 'settingsModal', async () => {
    await closeAll();
    click('[data-action="open-settings"]');
  }, { optional: true }),
  dialogStep('restore', 'restoreModal', async () => {
    if (!$('#settingsModal')?.open || !$('[data-action="open-restore"]')) {
      await closeAll();
      return 'skip';
    }
    click('[data-action="open-restore"]');
    return 'open';
  }),
  dialogStep('timeline-detail', 'timelineDetailModal', async () => {
    await closeAll();
    if (!(await caseTab('list'))) return 'skip';
    const open = $('[data-action="select-case"]');
    if (open) {
      open.click();
      await until(() => $('.tItem, .timelineWrap, .caseShell .empty'), 'the opened case');
    }
    const item = $('[data-action="view-timeline"]');
    if (!item) return 'skip';
    item.click();
    return 'open';
  }, { optional: true }),
  dialogStep('case-update', 'caseUpdateModal', async () => {
    await closeAll();
    const btn = $('[data-action="open-case-update"]');
    if (btn) btn.click();
    else runAction('open-case-update');
  }, { optional: true }),
  dialogStep('paper', 'paperModal', async () => {
    await closeAll();
    const btn = $('[data-action="open-paper"]');
    if (btn) btn.click();
    else runAction('open-paper');
  }, { optional: true }),
];

if (step >= steps.length) {
  await closeAll();
  return `ok ${steps.length}`;
}
const [name, run] = steps[step];
try {
  const kind = await run();
  if (kind === 'reload') return 'reload';
  if (kind === 'shot') await settle();
  return `${kind} ${String(step).padStart(2, '0')}-${name}`;
} catch (err) {
  return `fail ${name}: ${err && err.message ? err.message : err}`;
}

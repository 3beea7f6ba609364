// The case area in a browser through hearthlog-bridge, with the real ranking
// engine and device signature: creating, opening, the detail, adding and
// removing records, deleting with undo, reloading, a sealed record joining the
// open case, damaged stored cases, a rejected engine call and input methods.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ready, stored, waitToast, sealFromComposer, seedState, waitLoaded, startSuite, logLines } from './records_harness.mjs';

const suite = startSuite();

const rec = (id, ts, actor, summary, related = []) => ({
  id, ts, storeType: '문서', storeOther: '', lv: 'LV2', actor, related, place: '복도', placeOther: '', summary,
});
const S3 = { type: '학생', name: '학생3' };
const SEED = [
  rec('R1', '2026-03-01T23:30:00.000Z', S3, '복도에서 학생3 언쟁'),
  rec('R2', '2026-03-02T01:00:00.000Z', S3, '급식실 소란'),
  rec('R3', '2026-03-03T02:00:00.000Z', { type: '학부모', name: '학생3' }, '복도 언쟁 관련 항의 전화'),
  rec('R4', '2026-03-04T03:00:00.000Z', { type: '학생', name: '학생4' }, '복도 언쟁 목격', [{ type: '학생', name: '학생3' }]),
  rec('R5', '2026-03-05T04:00:00.000Z', { type: '외부인', name: '김OO' }, '운동장 공놀이'),
];

// A fresh context on the page with the given stored state; `engineFails`
// makes engine_rank reject as a decoding error would.
async function openWith(state, { engineFails = false, viewport = { width: 1280, height: 800 } } = {}) {
  const context = await suite.browser.newContext({ locale: 'ko-KR', timezoneId: 'Asia/Seoul', viewport });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const native = { engineFails, calls: [], hold: null };
  await page.route('**/__hearthlog/invoke', async (route) => {
    const body = JSON.parse(route.request().postData() || '{}');
    native.calls.push(body.cmd);
    if (body.cmd === 'check_and_update') {
      return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: false, value: 'No asset found for target' }) });
    }
    if (body.cmd === 'engine_rank' && native.hold) await native.hold;
    if (body.cmd === 'engine_rank' && native.engineFails) {
      return route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: false, value: 'invalid args `records` for command `engine_rank`: missing field `summary`' }) });
    }
    return route.continue();
  });
  if (state) await seedState(page, suite.bridge.url, state);
  await page.goto(suite.bridge.url);
  await ready(page);
  await waitLoaded(page);
  return { page, context, errors, native };
}

const seeded = (cases = {}, selectedCaseId = null) => ({ v: 10, tab: 'records', selectedCaseId, records: SEED, cases });

async function openCasesTab(page, sub = 'create') {
  await page.click('.topNavBtn[data-tab="cases"]');
  await page.waitForSelector('.caseShell');
  await page.click(`.caseCommandDeck [data-case-tab="${sub}"]`);
  await page.waitForSelector(`.caseCommandDeck .sectionTab.active[data-case-tab="${sub}"]`);
}

async function addParty(page, type, name) {
  await page.selectOption('.caseActorRow select[data-field="addTypeText"]', type);
  const picker = '.caseActorRow [data-field="addNameOther"]';
  if ((await page.$eval(picker, (el) => el.tagName)) === 'SELECT') await page.selectOption(picker, name);
  else await page.fill(picker, name);
  await page.click('[data-action="add-case-actor"]');
  await waitToast(page, 'Actor 추가');
}

async function createCase(page, { parties = [['학생', '학생3']], query = '', onlyMain = false, title = '' } = {}) {
  await openCasesTab(page, 'create');
  for (const [type, name] of parties) await addParty(page, type, name);
  if (onlyMain) await page.check('input[data-field="onlyMainActor"]');
  if (query) await page.fill('textarea[data-field="query"]', query);
  if (title) {
    await page.click('.caseOptions summary');
    await page.fill('input[data-field="title"]', title);
  }
  await page.click('#btnCreateCase');
  await waitToast(page, '생성 완료 ✅');
  await page.waitForSelector('.openedCase');
  const state = await stored(page);
  return state.cases[state.selectedCaseId];
}

const cardIds = (page) => page.$$eval('.tCard [data-action="view-timeline"]', (els) => els.map((e) => e.dataset.id));

describe('creating and opening cases', () => {
  it('main party ticked and not: the engine picks, stores scores, components and guides; the timeline groups local days', async () => {
    const { page, context, errors, native } = await openWith(seeded());
    const loose = await createCase(page, { parties: [['학생', '학생3']], query: '복도 언쟁' });
    assert.equal(loose.title, '학생 학생3 복도 언쟁 관련 사건');
    // The engine matches names only: the parent record named 학생3 comes too.
    assert.deepEqual([...loose.recordIds].sort(), ['R1', 'R2', 'R3', 'R4']);
    assert.equal(typeof loose.scoreByRecordId.R4, 'number');
    assert.equal(loose.componentsByRecordId.R1.isMainActor, true);
    assert.deepEqual(loose.advisors.map((a) => a.ruleId), ['proto:pack', 'proto:talk', 'proto:follow']);
    assert.equal(loose.maxResults, 80);
    // The day pills follow the local date (UTC+9): R1 and R2 share 2026-03-02.
    assert.deepEqual(await page.$$eval('.tDay .pill', (els) => els.map((e) => e.textContent)),
      ['2026. 03. 02. (월)', '2026. 03. 03. (화)', '2026. 03. 04. (수)']);
    assert.deepEqual(await cardIds(page), ['R1', 'R2', 'R3', 'R4']);
    const firstCard = await page.textContent('.tCard');
    assert.match(firstCard, /AI점수 \d+\.\d\d/);
    assert.match(firstCard, /주체일치/);
    assert.match(firstCard, /키워드:복도/);
    await page.screenshot({ path: new URL('../../../build/artifacts/cases_opened.png', import.meta.url).pathname }).catch(() => {});

    await page.click('[data-action="clear-case"]');
    await page.waitForSelector('.caseList .item');
    const strict = await createCase(page, { parties: [['학생', '학생3'], ['학생', '학생4']], query: '복도 언쟁', onlyMain: true, title: '  엄격 ' });
    assert.equal(strict.title, '엄격');
    assert.equal(strict.onlyMainActor, true);
    assert.deepEqual([...strict.recordIds].sort(), ['R1', 'R2']);
    assert.equal(await page.textContent('.caseCountPill'), '총 2개');
    assert.equal(native.calls.filter((c) => c === 'engine_advise').length, 2);
    await page.click('[data-action="clear-case"]');
    // The list shows once the save has settled.
    await page.waitForSelector('.caseList .item');
    const titles = await page.$$eval('.caseList .item .itemTitle', (els) => els.map((e) => e.textContent));
    assert.deepEqual(titles, ['엄격', '학생 학생3 복도 언쟁 관련 사건']);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('a double press creates one case; a rejected ranking stores nothing and keeps the form', async () => {
    const { page, context, native } = await openWith(seeded());
    await openCasesTab(page, 'create');
    await addParty(page, '학생', '학생3');
    await page.fill('textarea[data-field="query"]', '복도');
    await page.evaluate(() => {
      const btn = document.getElementById('btnCreateCase');
      btn.click();
      btn.click();
    });
    await page.$eval('#btnCreateCase', (b) => b.click()).catch(() => {});
    await waitToast(page, '생성 완료 ✅');
    await page.waitForTimeout(300);
    assert.equal(Object.keys((await stored(page)).cases).length, 1);
    assert.equal(native.calls.filter((c) => c === 'engine_rank').length, 1);

    native.engineFails = true;
    await page.click('[data-action="clear-case"]');
    // The list shows once the save has settled.
    await page.waitForSelector('.caseList .item');
    const before = await stored(page);
    await openCasesTab(page, 'create');
    await addParty(page, '학부모', '1번 모');
    await page.fill('textarea[data-field="query"]', '항의');
    await page.click('#btnCreateCase');
    await waitToast(page, '오류 발생: 로그를 확인하세요');
    assert.deepEqual(await stored(page), before);
    assert.equal(await page.inputValue('textarea[data-field="query"]'), '항의');
    assert.match(await page.textContent('.caseActorChips'), /학부모 1번 모/);
    assert.equal(await page.$eval('#btnCreateCase', (b) => b.disabled), false);
    await context.close();
  });
});

describe('a seal whose case fails after it', () => {
  it('a rejected re-ranking: the seal is reported as stored, and a lasting notice says the case did not take it', async () => {
    const { page, context, native, errors } = await openWith(seeded());
    const made = await createCase(page, { parties: [['학생', '학생3']], query: '급식실', onlyMain: true });
    native.engineFails = true;
    await sealFromComposer(page, { summary: '급식실에서 다시 소란', name: '학생3' });
    await page.waitForSelector('#signSuccessModal[open]');
    assert.equal(await page.textContent('#signSuccessMsg'), '성공적으로 서명 및 인증이 완료되었습니다!');
    assert.equal(await page.textContent('#signSuccessSub'), '증거는 저장되었지만 열린 사건에는 추가하지 못했어요.');
    await waitToast(page, '봉인 완료 ✅ 기기서명 확인');
    const notice = '기록은 봉인해 저장했어요. 다만 열린 사건에는 추가하지 못했어요. 사건 화면의 ‘기록추가’에서 이 기록을 추가해 주세요.';
    await waitToast(page, notice);
    assert.equal(await page.textContent('#toast .toastAct'), '닫기');
    const state = await stored(page);
    const sealed = state.records[0];
    assert.equal(sealed.summary, '급식실에서 다시 소란');
    assert.ok(!state.cases[made.id].recordIds.includes(sealed.id));
    assert.ok((await logLines(page)).some((l) => l.includes('ERROR sealed record not added to the open case')));
    // It outlasts the success dialog and a render, until it is closed.
    await page.waitForFunction(() => !document.querySelector('#signSuccessModal[open]'));
    await page.click('.topNavBtn[data-tab="records"]');
    await page.waitForSelector('.recordsPageShell');
    await page.waitForSelector('#toast.show');
    assert.equal(await page.textContent('#toast .toastMsg'), notice);
    await page.click('#toast .toastAct');
    await page.waitForFunction(() => !document.querySelector('#toast.show'));
    // Added from the case, it joins.
    native.engineFails = false;
    await openCasesTab(page, 'list');
    await page.click('[data-action="open-case-update"]');
    await page.waitForSelector(`#caseUpdateModal[open] input[value="${sealed.id}"]`);
    await page.check(`#caseUpdateModal input[value="${sealed.id}"]`);
    await page.click('#caseUpdateModal [data-action="apply-case-update"]');
    await waitToast(page, '1개 증거 추가됨');
    assert.ok((await stored(page)).cases[made.id].recordIds.includes(sealed.id));
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('working in an opened case', () => {
  it('detail, add records, remove and undo, a sealed record joins the case, delete and undo, reload finds it open', async () => {
    const { page, context, errors } = await openWith(seeded());
    const made = await createCase(page, { parties: [['학생', '학생3']], query: '급식실', onlyMain: true });
    assert.deepEqual([...made.recordIds].sort(), ['R1', 'R2']);

    // The detail's breakdown reads the engine's stored components.
    await page.click('.tCard [data-action="view-timeline"][data-id="R2"]');
    await page.waitForSelector('#timelineDetailModal[open]');
    const detail = await page.textContent('#timelineDetailModal');
    assert.match(detail, /점수 산출 근거/);
    assert.doesNotMatch(detail, /구버전 케이스라/);
    assert.match(detail, /키워드 유사도\+2\.00 \(1\/1 · sim=1\.00 · 급식실\)/);
    assert.match(detail, /주 Actor 일치\+2\.50 \(일치\)/);
    assert.match(detail, /총점4\.50/);
    assert.match(detail, /엔진 판정포함 후보/);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#timelineDetailModal:not([open])', { state: 'attached' });

    // Add records: only the main party's records are ranked, so the others
    // come without scores; a tick survives a filter that hides it.
    await page.click('[data-action="open-case-update"]');
    await page.waitForSelector('#caseUpdateModal[open] .pickItem');
    await page.waitForFunction(() => !document.querySelector('#caseUpdateModal')?.textContent.includes('(AI 점수 계산 중...)'));
    assert.equal(await page.$$eval('#caseUpdateModal .pickItem', (els) => els.length), 3);
    assert.equal(await page.$('#caseUpdateModal .tag.butter'), null);
    await page.check('#caseUpdateModal input[value="R4"]');
    await page.check('#caseUpdateModal input[value="R5"]');
    await page.fill('#updKw', '운동장');
    await page.press('#updKw', 'Enter');
    await page.waitForFunction(() => /필터 1\/3/.test(document.querySelector('#caseUpdateModal .updCount')?.textContent || ''));
    await page.click('#caseUpdateModal [data-action="apply-case-update"]');
    await waitToast(page, '2개 증거 추가됨');
    let state = await stored(page);
    let c = state.cases[made.id];
    assert.deepEqual(c.recordIds.slice(2), ['R4', 'R5']);
    assert.equal(c.scoreByRecordId.R5, 0, 'a member the ranking does not return scores 0');
    assert.equal(await page.$('#caseUpdateModal[open]'), null);

    // Remove one and undo: the former order comes back.
    const order = c.recordIds;
    await page.click('.tCard [data-action="remove-record-from-case"][data-id="R4"]');
    await page.click('#confirmModal [data-action="confirm-yes"]');
    await waitToast(page, '묶음에서 제외됨');
    assert.ok(!(await stored(page)).cases[made.id].recordIds.includes('R4'));
    await page.click('#toast .toastAct');
    await waitToast(page, '복구 완료');
    assert.deepEqual((await stored(page)).cases[made.id].recordIds, order);

    // A record sealed while the case is open joins it, ranked again.
    await sealFromComposer(page, { summary: '급식실에서 다시 소란', name: '학생3' });
    assert.equal(await page.textContent('#signSuccessSub'), '증거가 저장되고 선택한 사건에도 자동 반영되었어요.');
    state = await stored(page);
    c = state.cases[made.id];
    const sealed = state.records[0];
    assert.equal(c.recordIds.at(-1), sealed.id);
    assert.equal(typeof c.scoreByRecordId[sealed.id], 'number');
    assert.ok(c.scoreByRecordId[sealed.id] > 0);
    assert.equal(sealed.integrity.revisions[0].signatureAlgorithm, 'host-ed25519-v1');

    // Reload: the cases tab's list shows the same case opened.
    await page.reload();
    await ready(page);
    await waitLoaded(page);
    await openCasesTab(page, 'list');
    await page.waitForSelector('.openedCase');
    assert.equal(await page.textContent('.openedCase .h2'), made.title);
    assert.ok((await cardIds(page)).includes(sealed.id));

    // Delete from the list and undo.
    await page.click('[data-action="clear-case"]');
    await page.click(`.caseList [data-action="delete-case"][data-id="${made.id}"]`);
    await page.click('#confirmModal [data-action="confirm-yes"]');
    await waitToast(page, '사건 삭제됨');
    await page.waitForSelector('.empty');
    assert.equal(await page.textContent('.caseCountPill'), '총 0개');
    assert.deepEqual((await stored(page)).cases, {});
    await page.click('#toast .toastAct');
    await waitToast(page, '복구 완료');
    assert.deepEqual(Object.keys((await stored(page)).cases), [made.id]);
    assert.equal((await stored(page)).selectedCaseId, null);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('a long add-records list', () => {
  it('draws its entries a part at a time as the end scrolls into view; a tick far down is added', async () => {
    const many = Array.from({ length: 450 }, (_, i) => rec(`M${String(i).padStart(3, '0')}`,
      new Date(Date.UTC(2026, 1, 1) + i * 60e3).toISOString(), { type: '학생', name: `학생${(i % 30) + 10}` }, `기록 ${i}`));
    const { page, context, errors } = await openWith({ ...seeded(), records: [...SEED, ...many] });
    await createCase(page, { parties: [['학생', '학생3']], onlyMain: true });
    await page.click('[data-action="open-case-update"]');
    await page.waitForFunction(() => document.querySelector('#caseUpdateModal[open] .pickItem')
      && !document.querySelector('#caseUpdateModal').textContent.includes('(AI 점수 계산 중...)'));
    const count = () => page.$$eval('#caseUpdateModal .pickItem', (els) => els.length);
    assert.equal(await count(), 200);
    assert.match(await page.textContent('#caseUpdateModal .updCount'), /총 453개/);
    for (const expected of [400, 453]) {
      await page.$eval('#caseUpdateModal .pickItem:last-of-type', (el) => el.scrollIntoView());
      await page.waitForFunction((n) => document.querySelectorAll('#caseUpdateModal .pickItem').length === n, expected);
    }
    assert.equal(await page.$('#caseUpdMore'), null);
    const last = await page.$eval('#caseUpdateModal .pickItem:last-of-type input', (el) => el.value);
    await page.check(`#caseUpdateModal input[value="${last}"]`);
    await page.click('#caseUpdateModal [data-action="apply-case-update"]');
    await waitToast(page, '1개 증거 추가됨');
    assert.equal(Object.values((await stored(page)).cases)[0].recordIds.at(-1), last);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('damaged stored cases', () => {
  it('open without a crash, escape their texts, and a broken limit still ranks', async () => {
    const cases = {
      BAD: {
        id: 'BAD', title: '<img src=x onerror="window.__pwned=1">', createdAt: '2026-03-09T00:00:00.000Z',
        actors: [{ name: '학생3' }, 5], query: '<b>복도</b>', maxResults: 2.5, recordIds: ['R1', 'GONE', null],
        scoreByRecordId: { R1: 'high' }, componentsByRecordId: { R1: { qHit: 'x', actorMatch: 1, textSim: null } },
      },
      OLD: { id: 'OLD', title: '구버전', createdAt: '2026-03-08T00:00:00.000Z', maxResults: -3, status: '완료', query: '복도' },
    };
    const { page, context, errors } = await openWith(seeded(cases, 'BAD'));
    await openCasesTab(page, 'list');
    await page.waitForSelector('.openedCase');
    assert.deepEqual(await cardIds(page), ['R1']);
    assert.equal(await page.$('.tCard .tag.butter'), null, 'no score tag for a score that is no number');
    await page.click('.tCard [data-action="view-timeline"]');
    await page.waitForSelector('#timelineDetailModal[open]');
    assert.match(await page.textContent('#timelineDetailModal'), /총점2\.00/);
    await page.click('#timelineDetailModal [data-action="close-timeline-detail"]');

    await page.click('[data-action="open-case-update"]');
    await page.waitForFunction(() => document.querySelector('#caseUpdateModal[open] .pickItem')
      && !document.querySelector('#caseUpdateModal').textContent.includes('(AI 점수 계산 중...)'));
    await page.check('#caseUpdateModal input[value="R2"]');
    await page.click('#caseUpdateModal [data-action="apply-case-update"]');
    await waitToast(page, '1개 증거 추가됨');
    const c = (await stored(page)).cases.BAD;
    assert.equal(c.maxResults, 2.5, 'the stored limit stays as it is');
    assert.deepEqual(c.recordIds, ['R1', 'GONE', '', 'R2']);

    await page.click('[data-action="clear-case"]');
    await page.click('.caseList [data-action="select-case"][data-id="OLD"]');
    await page.waitForSelector('.openedCase');
    assert.match(await page.textContent('.openedCase'), /표시할 항목이 없어요\./);
    await page.click('[data-action="open-case-update"]');
    await page.waitForFunction(() => !document.querySelector('#caseUpdateModal')?.textContent.includes('(AI 점수 계산 중...)'));
    assert.ok(await page.$('#caseUpdateModal .tag.butter'), 'the case with a negative limit was ranked');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('.caseShell img, #caseUpdateModal img, .caseShell b:has-text("복도")').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('input methods', () => {
  it('Hangul through an input method in the party name, the summary and the filters, with a ranking landing meanwhile', async () => {
    const { page, context, native } = await openWith(seeded(), { viewport: { width: 460, height: 680 } });
    const cdp = await context.newCDPSession(page);
    const compose = async (steps, final) => {
      for (const text of steps) await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      await cdp.send('Input.insertText', { text: final });
    };
    await openCasesTab(page, 'create');
    await page.selectOption('.caseActorRow select[data-field="addTypeText"]', '직접입력');
    await page.focus('.caseActorRow input[data-field="addNameOther"]');
    await compose(['ㄱ', '기', '김'], '김');
    await compose(['ㅇ', '오'], '오');
    await page.click('[data-action="add-case-actor"]');
    await waitToast(page, 'Actor 추가');
    assert.match(await page.textContent('.caseActorChips'), /직접입력 김오/);
    await page.focus('textarea[data-field="query"]');
    await compose(['ㅂ', '보', '복'], '복');
    await compose(['ㄷ', '도'], '도');
    assert.equal(await page.inputValue('textarea[data-field="query"]'), '복도');
    await page.click('#btnCreateCase');
    await waitToast(page, '생성 완료 ✅');
    const c = Object.values((await stored(page)).cases)[0];
    assert.deepEqual([c.actors, c.query], [[{ type: '외부인', name: '김오' }], '복도']);
    await page.screenshot({ path: new URL('../../../build/artifacts/cases_opened_narrow.png', import.meta.url).pathname }).catch(() => {});

    // The candidates' ranking ends while a syllable is being composed in the
    // keyword filter: the render waits, the field keeps its text and focus.
    let release;
    native.hold = new Promise((r) => { release = r; });
    await page.click('[data-action="open-case-update"]');
    await page.waitForSelector('#caseUpdateModal[open]');
    await page.focus('#updKw');
    await cdp.send('Input.imeSetComposition', { text: '급', selectionStart: 1, selectionEnd: 1 });
    const ranked = page.waitForResponse((r) => r.url().endsWith('/__hearthlog/invoke')
      && JSON.parse(r.request().postData() || '{}').cmd === 'engine_rank');
    release();
    native.hold = null;
    // Once the ranking has reached the page, nothing is drawn for a span.
    await ranked;
    await page.waitForTimeout(200);
    assert.match(await page.textContent('#caseUpdateModal .muted'), /AI 점수 계산 중/, 'no render while composing');
    await cdp.send('Input.insertText', { text: '급' });
    await compose(['ㅅ', '시', '식'], '식');
    await page.waitForFunction(() => !document.querySelector('#caseUpdateModal').textContent.includes('(AI 점수 계산 중...)'));
    assert.equal(await page.inputValue('#updKw'), '급식');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'updKw');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /필터 1\//.test(document.querySelector('#caseUpdateModal .updCount')?.textContent || ''));
    await context.close();
  });
});

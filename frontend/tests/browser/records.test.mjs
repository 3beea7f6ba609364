// The record road in a browser: composer, signature step, records page and
// detail, through hearthlog-bridge (real native signing) and as a plain page.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { pageStore, putStoredText, storedText } from './page_store.mjs';
import {
  startBridge, startPlainServer, launch, openPage, ready, stored, waitToast, fillComposer, sealFromComposer,
  openRecordsTab, noticePlacement, buttonsUnderNotice, storedTab,
} from './records_harness.mjs';

let bridge;
let plain;
let browser;
before(async () => {
  [bridge, plain, browser] = await Promise.all([startBridge(), startPlainServer(), launch()]);
});
after(async () => {
  await browser?.close();
  await bridge?.stop();
  await plain?.stop();
});

const detailVerdict = (page) => page.textContent('#recordModal .recordVerdict');

describe('inside the host', () => {
  it('writes, signs and seals a record; after a reload it is verified and signed on this device', async () => {
    const { page, context, errors } = await openPage(browser, bridge.url);
    await sealFromComposer(page);
    assert.equal(await page.textContent('#signSuccessSub'), '증거가 저장되었습니다.');
    await waitToast(page, '봉인 완료 ✅ 기기서명 확인');
    const state = await stored(page);
    assert.equal(state.records.length, 1);
    const rev = state.records[0].integrity.revisions[0];
    assert.equal(rev.signatureAlgorithm, 'host-ed25519-v1');
    assert.ok(rev.signature);

    await page.reload();
    await ready(page);
    await openRecordsTab(page);
    const card = await page.textContent('.recMini');
    assert.match(card, /무결성OK/);
    assert.match(card, /원본/);
    assert.match(card, /기록 봉인/);
    await page.click('.recMini [data-action="view-record"]');
    assert.equal(await page.textContent('#recordModal .integrityBadge'), '무결성 확인');
    assert.equal(await detailVerdict(page), 'Host Ed25519 기기서명과 리비전 체인이 확인됐어요.');
    const device = await page.evaluate(() => localStorage.getItem('hearthlog_device_signer_fingerprint_v1'));
    const after = await stored(page);
    assert.ok(device);
    assert.equal(after.records[0].integrity.signerFingerprint, device);
    assert.equal(after.records[0].integrity.crypto.code, 'ok');
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const [width, height] of [[460, 680], [1280, 800]]) {
    it(`Ctrl+Enter in the summary opens the step on its submit button, and Enter then seals (${width} × ${height})`, async () => {
      const { page, context, errors } = await openPage(browser, bridge.url, { viewport: { width, height } });
      await fillComposer(page);
      await page.focus('#recordSummary');
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('#signatureModal[open]');
      await page.waitForFunction(() => document.activeElement?.id === 'btnConfirmSignature');
      // A second Ctrl+Enter on the step asks for nothing more.
      await page.keyboard.press('Control+Enter');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'btnConfirmSignature');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.querySelector('#signatureModal[open]'));
      await waitToast(page, '봉인 완료 ✅ 기기서명 확인');
      assert.equal((await stored(page)).records.length, 1);
      // The amend form's step opens the same way.
      await openRecordsTab(page);
      await page.click('.recMini [data-action="start-edit-record"]');
      await page.fill('#recordEditSummary', '복도에서 학생 간 언쟁 발생 (정정)');
      await page.click('#btnSaveRecordAmend');
      await page.waitForSelector('#signatureModal[open]');
      await page.waitForFunction(() => document.activeElement?.id === 'btnConfirmSignature');
      await page.keyboard.press('Enter');
      await waitToast(page, '정정 봉인 완료 ✅ 기기서명 확인');
      assert.equal((await stored(page)).records[0].integrity.revisions.length, 2);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  it('amends a record through the signature step and shows two revisions', async () => {
    const { page, context } = await openPage(browser, bridge.url);
    await sealFromComposer(page);
    await openRecordsTab(page);
    await page.click('.recMini [data-action="start-edit-record"]');
    await page.waitForSelector('#recordModal[open] .recordEditPanel');
    assert.equal(await page.textContent('#recordEditReqPill'), '정정 봉인 가능');
    await page.fill('#recordEditSummary', '');
    assert.equal(await page.textContent('#recordEditReqPill'), '필수: 내용');
    assert.equal(await page.isDisabled('#btnSaveRecordAmend'), true);
    await page.fill('#recordEditSummary', '복도에서 학생 간 언쟁 발생 (정정)');
    await page.click('#btnSaveRecordAmend');
    await page.waitForSelector('#signatureModal[open]');
    assert.equal(await page.textContent('#signatureModal .h2'), '정정 전자서명');
    await page.fill('#signatureModal [data-field="sealReason"]', '표현 보완');
    await page.click('#btnConfirmSignature');
    await page.waitForFunction(() => !document.querySelector('#signatureModal[open]'));
    await waitToast(page, '정정 봉인 완료 ✅ 기기서명 확인');
    await page.waitForSelector('#recordModal[open] .recordHistorySection');
    const items = await page.$$eval('#recordModal .revisionItem', (els) => els.map((e) => e.textContent));
    assert.equal(items.length, 2);
    assert.match(items[0], /정정 봉인.*최신.*rev 2/);
    assert.match(items[0], /표현 보완/);
    assert.match(items[1], /초기 봉인.*rev 1/);
    await page.click('#recordModal [data-action="close-record"]');
    const card = await page.textContent('.recMini');
    assert.match(card, /정정 1/);
    assert.match(card, /최종 수정봉인/);
    assert.equal(await page.getAttribute('.recMini', 'class'), 'recMini recMiniTrust amended');
    await context.close();
  });

  it('shows the failing verdict after the stored record was altered', async () => {
    const { page, context } = await openPage(browser, bridge.url);
    await sealFromComposer(page);
    const s = JSON.parse(await storedText(page));
    s.records[0].integrity.revisions[0].summarySnapshot = '몰래 바꾼 내용';
    await putStoredText(page, JSON.stringify(s));
    await page.reload();
    await ready(page);
    await openRecordsTab(page);
    assert.match(await page.textContent('.recMini'), /검증필요/);
    assert.match(await page.textContent('.recMini .recMiniTitle'), /몰래 바꾼 내용/);
    await page.click('.recMini [data-action="view-record"]');
    assert.equal(await page.textContent('#recordModal .integrityBadge'), '무결성 경고');
    assert.equal(await detailVerdict(page), '기록의 봉인 정보가 현재 데이터와 맞지 않아요.');
    await context.close();
  });

  it('shows a record whose envelope loading had to rebuild as needing a check, also after a save and a restart', async () => {
    const { page, context } = await openPage(browser, bridge.url);
    await sealFromComposer(page, { summary: '봉투가 망가질 기록' });
    await sealFromComposer(page, { summary: '멀쩡한 기록', name: '학생4' });
    const [intact, damaged] = (await stored(page)).records.map((r) => r.id);
    const key = (await pageStore(page, 'keys')).find((k) => k.startsWith(`hearthlog_record_v1:${damaged}`));
    const entry = JSON.parse(await pageStore(page, 'get', key));
    await pageStore(page, 'put', key, JSON.stringify({ ...entry, integrity: { recordId: damaged, revisions: [] } }));
    const cards = async () => {
      await openRecordsTab(page);
      const shown = {};
      for (const id of [intact, damaged]) shown[id] = await page.textContent(`.recMini:has([data-id="${id}"])`);
      return shown;
    };
    for (const round of ['loaded', 'saved and restarted']) {
      await page.reload();
      await ready(page);
      const shown = await cards();
      assert.match(shown[intact], /무결성OK/, round);
      assert.match(shown[damaged], /검증필요/, round);
      assert.doesNotMatch(shown[damaged], /무결성OK/, round);
      await page.click(`.recMini [data-action="view-record"][data-id="${damaged}"]`);
      assert.equal(await page.textContent('#recordModal .integrityBadge'), '무결성 경고');
      assert.equal(await detailVerdict(page), '기록의 봉인 정보를 점검해 주세요.');
      await page.click('#recordModal [data-action="close-record"]');
      // A tab switch saves the state.
      await page.click('[data-action="tab"][data-tab="cases"]');
      await storedTab(page, 'cases');
    }
    const marks = (await stored(page)).records.map((r) => [r.id, r.integrity.rebuilt]);
    assert.deepEqual(marks, [[intact, undefined], [damaged, true]]);
    await context.close();
  });

  it('deletes a record and brings it back with undo', async () => {
    const { page, context } = await openPage(browser, bridge.url);
    await sealFromComposer(page, { summary: '첫 번째 기록입니다' });
    await sealFromComposer(page, { summary: '두 번째 기록입니다', name: '학생4' });
    await openRecordsTab(page);
    assert.equal(await page.locator('.recMini').count(), 2);
    const id = (await stored(page)).records[1].id;
    await page.click(`.recMini [data-action="delete-record"][data-id="${id}"]`);
    await page.waitForSelector('#confirmModal[open]');
    assert.equal(await page.textContent('#confirmMessage'), '이 기록을 삭제할까요?');
    await page.click('[data-action="confirm-yes"]');
    await page.waitForFunction(() => document.querySelectorAll('.recMini').length === 1);
    await waitToast(page, '기록 삭제됨');
    assert.equal((await stored(page)).records.length, 1);
    await page.click('#toast .toastAct');
    await page.waitForFunction(() => document.querySelectorAll('.recMini').length === 2);
    await waitToast(page, '복구 완료');
    const ids = (await stored(page)).records.map((r) => r.id);
    assert.equal(ids[0], id);
    await context.close();
  });

  it('copies a record as JSON indented by two blanks', async () => {
    const { page, context } = await openPage(browser, bridge.url);
    await sealFromComposer(page);
    await openRecordsTab(page);
    await page.click('.recMini [data-action="copy-record"]');
    await waitToast(page, '복사');
    const text = await page.evaluate(() => navigator.clipboard.readText());
    assert.match(text.split('\n')[1], /^ {2}"id": "REC_/);
    assert.equal(JSON.parse(text).integrity.schema, 'hearthlog-record/v10');
    await context.close();
  });

  it('a failing native signature keeps the draft, the state and the step', async () => {
    const { page, context, native } = await openPage(browser, bridge.url, { failSign: true });
    await fillComposer(page, { summary: '서명 실패 시험 기록' });
    await page.click('#btnSaveRecord');
    await page.click('#btnConfirmSignature');
    await page.waitForFunction(() => document.querySelector('#toast .toastMsg')?.textContent === '오류 발생: 로그를 확인하세요');
    assert.equal(await page.isVisible('#signatureModal[open]'), true);
    assert.equal(await page.isEnabled('#btnConfirmSignature'), true);
    assert.equal(await stored(page), null);
    native.failSign = false;
    await page.click('#btnConfirmSignature');
    await page.waitForFunction(() => !document.querySelector('#signatureModal[open]'));
    const state = await stored(page);
    assert.equal(state.records.length, 1);
    assert.equal(state.records[0].summary, '서명 실패 시험 기록');
    await context.close();
  });

  it('a second press while sealing runs seals one record', async () => {
    const { page, context } = await openPage(browser, bridge.url);
    await fillComposer(page);
    await page.click('#btnSaveRecord');
    await page.evaluate(() => {
      const b = document.getElementById('btnConfirmSignature');
      b.click();
      b.click();
      b.removeAttribute('disabled');
      b.click();
    });
    await page.waitForFunction(() => !document.querySelector('#signatureModal[open]'));
    await page.waitForTimeout(500);
    assert.equal((await stored(page)).records.length, 1);
    await context.close();
  });
});

describe('notices in dialogs', () => {
  const placed = (host, text) => ({ host, shown: true, text, inWindow: true, inHost: true, onTop: true });

  it('lie wholly inside a 460 × 680 window, in the dialog on top', async () => {
    const { page, context, native } = await openPage(browser, bridge.url, { viewport: { width: 460, height: 680 } });
    await fillComposer(page, { summary: '과학실 앞에서 언쟁' });
    await page.selectOption('[data-action="draft-record"][data-field="placeText"]', '기타');
    await page.click('#btnSaveRecord');
    await waitToast(page, '장소 상세(기타)를 입력하세요');
    assert.deepEqual(await noticePlacement(page), placed('recordComposerModal', '장소 상세(기타)를 입력하세요'));
    await page.click('[data-action="set-record-now"]');
    await waitToast(page, '사건시각: 지금');
    assert.deepEqual(await noticePlacement(page), placed('recordComposerModal', '사건시각: 지금'));

    // A failing signature leaves the step open, the focus gone from it.
    await page.fill('[data-field="placeOther"]', '과학실');
    native.failSign = true;
    await page.click('#btnSaveRecord');
    await page.click('#btnConfirmSignature');
    await waitToast(page, '오류 발생: 로그를 확인하세요');
    assert.deepEqual(await noticePlacement(page), placed('signatureModal', '오류 발생: 로그를 확인하세요'));

    native.failSign = false;
    await page.click('#btnConfirmSignature');
    await waitToast(page, '봉인 완료 ✅ 기기서명 확인');
    assert.deepEqual(await noticePlacement(page), placed('signSuccessModal', '봉인 완료 ✅ 기기서명 확인'));
    await context.close();
  });
});

describe('notices in the signature step', () => {
  for (const [width, height] of [[460, 680], [1280, 800]]) {
    it(`lie over none of its buttons, whole and on top (${width} × ${height})`, async () => {
      const { page, context, native } = await openPage(browser, bridge.url, { viewport: { width, height }, failSign: true });
      await fillComposer(page);
      await page.click('#btnSaveRecord');
      await page.click('#btnConfirmSignature');
      await waitToast(page, '오류 발생: 로그를 확인하세요');
      const placement = await noticePlacement(page);
      assert.deepEqual([placement.host, placement.inWindow, placement.inHost, placement.onTop], ['signatureModal', true, true, true]);
      assert.deepEqual(await buttonsUnderNotice(page, 'signatureModal'), []);
      // Scrolled to its top, the step's foot still shows its buttons clear of the notice.
      await page.$eval('#signatureModal', (el) => { el.scrollTop = 0; });
      assert.deepEqual(await buttonsUnderNotice(page, 'signatureModal'), []);
      // The buttons still take the click.
      native.failSign = false;
      await page.click('#btnConfirmSignature', { timeout: 2000 });
      await page.waitForFunction(() => !document.querySelector('#signatureModal[open]'));
      await context.close();
    });
  }
});

describe('composer validation', () => {
  it('shows every missing item live and the detail messages as notices', async () => {
    const { page, context } = await openPage(browser, plain.url);
    await page.click('[data-action="open-record-composer"]');
    assert.equal(await page.textContent('#recordReqPill'), '필수: 내용 · 주체');
    assert.equal(await page.isDisabled('#btnSaveRecord'), true);
    assert.equal(await page.getAttribute('#btnSaveRecord', 'title'), '필수 항목(내용/시간/주체)을 채우면 저장할 수 있어요');
    assert.equal(await page.isVisible('#recordWarnSummary'), true);
    assert.equal(await page.textContent('#recordWarnSummary'), '⚠ 내용은 최소 4글자 이상 입력해 주세요.');
    assert.equal(await page.textContent('#recordWarnActor'), '⚠ 이름을 입력해 주세요.');
    await page.fill('#recordTs', '');
    assert.equal(await page.textContent('#recordReqPill'), '필수: 내용 · 시간 · 주체');
    assert.equal(await page.textContent('#recordWarnTs'), '⚠ 시간을 선택해 주세요.');
    assert.equal(await page.isVisible('#recordWarnTs'), true);
    await page.click('[data-action="set-record-now"]');
    await page.fill('#recordSummary', '가나다');
    assert.equal(await page.textContent('#recordReqPill'), '필수: 내용 · 주체');
    await page.fill('#recordSummary', '가나다라');
    await page.selectOption('#recordActorRow select.namePicker', '학생1');
    assert.equal(await page.textContent('#recordReqPill'), '필수 입력 완료');
    assert.equal(await page.isEnabled('#btnSaveRecord'), true);
    assert.equal(await page.isVisible('#recordWarnSummary'), false);

    await page.selectOption('[data-action="draft-record"][data-field="placeText"]', '기타');
    await page.click('#btnSaveRecord');
    await waitToast(page, '장소 상세(기타)를 입력하세요');
    assert.equal(await page.isVisible('#signatureModal[open]'), false);
    await page.fill('[data-field="placeOther"]', '과학실');
    await page.selectOption('[data-action="draft-record"][data-field="storeTypeText"]', '기타');
    await page.click('#btnSaveRecord');
    await waitToast(page, '보관형태 상세(기타)를 입력하세요');
    await page.fill('[data-field="storeOther"]', 'USB');
    await page.click('#btnSaveRecord');
    await page.waitForSelector('#signatureModal[open]');
    await context.close();
  });

  it('직접입력 needs no name', async () => {
    const { page, context } = await openPage(browser, plain.url);
    await page.click('[data-action="open-record-composer"]');
    await page.fill('#recordSummary', '이름 없이 쓰는 기록');
    await page.selectOption('#recordActorRow select', '직접입력');
    assert.equal(await page.textContent('#recordReqPill'), '필수 입력 완료');
    await page.click('#btnSaveRecord');
    await page.click('#btnConfirmSignature');
    await page.waitForFunction(() => !document.querySelector('#signatureModal[open]'));
    assert.deepEqual((await stored(page)).records[0].actor, { type: '외부인', name: '기타' });
    await context.close();
  });
});

describe('in a plain browser', () => {
  it('seals unsigned and shows the legacy verdict', async () => {
    const { page, context } = await openPage(browser, plain.url);
    assert.equal(await page.evaluate(() => window.__HEARTHLOG_HOST__ === true), false);
    await sealFromComposer(page);
    await waitToast(page, '봉인 완료 ✅ 봉인 저장됨');
    await page.reload();
    await ready(page);
    await openRecordsTab(page);
    assert.match(await page.textContent('.recMini'), /무결성OK/);
    await page.click('.recMini [data-action="view-record"]');
    assert.equal(await detailVerdict(page), '서명 없는 레거시 해시봉인 기록이에요.');
    const rev = (await stored(page)).records[0].integrity.revisions[0];
    assert.equal(rev.signatureAlgorithm, 'legacy-chain-v8');
    assert.equal(rev.signature, undefined);
    await context.close();
  });

  it('filters by actor and keyword and applies them with Enter', async () => {
    const { page, context } = await openPage(browser, plain.url);
    await sealFromComposer(page, { summary: '급식실 소란 기록', name: '학생5' });
    await sealFromComposer(page, { summary: '복도 언쟁 기록', name: '학생6' });
    await openRecordsTab(page);
    await page.fill('#mfKw', '급식실');
    assert.equal(await page.locator('.recMini').count(), 2);
    await page.press('#mfKw', 'Enter');
    await page.waitForFunction(() => document.querySelectorAll('.recMini').length === 1);
    assert.match(await page.textContent('.recFilterCount'), /필터 1\/2/);
    await page.fill('#mfKw', '');
    await page.fill('#mfActor', '학생6');
    await page.click('[data-action="apply-record-filters"]');
    assert.match(await page.textContent('.recMini'), /복도 언쟁 기록/);
    await page.click('[data-action="clear-record-filters"]');
    assert.equal(await page.locator('.recMini').count(), 2);
    await context.close();
  });
});

describe('bad input', () => {
  it('stores and shows markup, long texts and unusual characters in every field as text', async () => {
    const { page, context } = await openPage(browser, bridge.url);
    const evil = (tag) => `<img src=x onerror="window.__pwned='${tag}'">"'&amp;\u200b\u202e한글😀`;
    const long = '긴 내용 '.repeat(2500) + evil('summary');
    await page.click('[data-action="open-record-composer"]');
    await page.fill('#recordSummary', long);
    await page.selectOption('#recordActorRow select', '직접입력');
    await page.fill('#recordActorRow input.namePicker', evil('actor'));
    await page.selectOption('[data-action="draft-record"][data-field="placeText"]', '기타');
    await page.fill('[data-field="placeOther"]', evil('place'));
    await page.selectOption('[data-action="draft-record"][data-field="storeTypeText"]', '기타');
    await page.fill('[data-field="storeOther"]', evil('store'));
    await page.click('#recordRelatedDetails summary');
    await page.selectOption('[data-action="draft-record"][data-field="relTypeText"]', '직접입력');
    await page.fill('[data-action="draft-record"][data-field="relNameOther"]', evil('related'));
    await page.click('[data-action="add-related"]');
    await page.click('#btnSaveRecord');
    await page.fill('#signatureModal [data-field="signerLabel"]', evil('signer'));
    await page.fill('#signatureModal [data-field="sealReason"]', evil('reason'));
    await page.click('#btnConfirmSignature');
    await page.waitForFunction(() => !document.querySelector('#signatureModal[open]'));
    const rec = (await stored(page)).records[0];
    assert.equal(rec.summary, long.trim());
    assert.equal(rec.actor.name, evil('actor'));
    assert.equal(rec.placeOther, evil('place'));
    assert.equal(rec.storeOther, evil('store'));
    assert.equal(rec.related[0].name, evil('related'));
    assert.equal(rec.integrity.revisions[0].signerLabel, evil('signer'));
    assert.equal(rec.integrity.revisions[0].reason, evil('reason'));

    await page.reload();
    await ready(page);
    await openRecordsTab(page);
    await page.click('.recMini [data-action="view-record"]');
    assert.match(await page.textContent('#recordModal'), /onerror/);
    assert.equal(await page.textContent('#recordModal .integrityBadge'), '무결성 확인');
    await page.click('#recordModal [data-record-modal-tab="history"]');
    assert.match(await page.textContent('#recordModal .revisionItem'), /window\.__pwned='signer'/);
    await page.click('#recordModal [data-record-modal-tab="current"]');
    assert.equal(await page.locator('#recordModal img, .recordsPageShell img').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await context.close();
  });
});

describe('input methods', () => {
  it('Hangul composed through an input method reaches the drafts and filters intact', async () => {
    const { page, context } = await openPage(browser, plain.url);
    const cdp = await context.newCDPSession(page);
    const compose = async (steps, final) => {
      for (const text of steps) {
        await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      }
      await cdp.send('Input.insertText', { text: final });
    };
    await page.click('[data-action="open-record-composer"]');
    await page.focus('#recordSummary');
    await compose(['ㅂ', '보', '복'], '복');
    await compose(['ㄷ', '도'], '도');
    await compose(['ㅇ', '어', '언'], '언');
    await compose(['ㅈ', '재', '쟁'], '쟁');
    assert.equal(await page.inputValue('#recordSummary'), '복도언쟁');
    await page.selectOption('#recordActorRow select', '직접입력');
    await page.focus('#recordActorRow input.namePicker');
    await compose(['ㄱ', '기', '김'], '김');
    assert.equal(await page.textContent('#recordReqPill'), '필수 입력 완료');
    await page.click('#btnSaveRecord');
    await page.click('#btnConfirmSignature');
    await page.waitForFunction(() => !document.querySelector('#signatureModal[open]'));
    const rec = (await stored(page)).records[0];
    assert.equal(rec.summary, '복도언쟁');
    assert.equal(rec.actor.name, '김');

    await openRecordsTab(page);
    await page.focus('#mfKw');
    await cdp.send('Input.imeSetComposition', { text: '복', selectionStart: 1, selectionEnd: 1 });
    // Enter while the composition is open commits it and applies nothing.
    await page.keyboard.press('Enter');
    await cdp.send('Input.insertText', { text: '복' });
    assert.equal(await page.inputValue('#mfKw'), '복');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'mfKw');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /필터 1\/1/.test(document.querySelector('.recFilterCount')?.textContent || ''));
    await context.close();
  });
});

// Backup, restore and wipe in a browser through hearthlog-bridge: the real
// device signature, the save dialog answered inside a scratch folder, files
// chosen in the restore dialog's file field or dropped on its drop zone.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { randomBytes } from 'node:crypto';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { storedText } from './page_store.mjs';
import {
  startBridge, startPlainServer, launch, openPage, ready, stored, storedTab, waitToast, sealFromComposer, logLines as logLinesOf,
  LIMITS,
} from './records_harness.mjs';

// Seals a record and waits until the success dialog has closed itself.
async function seal(page, opts) {
  await sealFromComposer(page, opts);
  await page.waitForFunction(() => !document.querySelector('dialog[open]'));
}

const here = dirname(fileURLToPath(import.meta.url));
const samplePackPath = join(here, '..', '..', 'public', 'sample_pack_v7.json');

let saveDir;
let bridge;
let plain;
let browser;
before(async () => {
  saveDir = mkdtempSync(join(tmpdir(), 'hl-backup-saves-'));
  [bridge, plain, browser] = await Promise.all([startBridge({ saveDir }), startPlainServer(), launch()]);
});
after(async () => {
  await browser?.close();
  await bridge?.stop();
  await plain?.stop();
  rmSync(saveDir, { recursive: true, force: true });
});

// The log's lines without their time.
const logLines = async (page) => (await logLinesOf(page)).map((l) => l.replace(/^\[.*?\] /, ''));

async function openSettings(page) {
  if (await page.$('#settingsModal[open]')) return;
  await page.click('[data-action="open-settings"]');
  await page.waitForSelector('#settingsModal[open]');
}

// `timeout`: how long the notice may take (see waitToast).
async function backUp(page, { timeout } = {}) {
  const before = new Set(readdirSync(saveDir));
  await openSettings(page);
  await page.click('#settingsModal [data-action="backup"]');
  await waitToast(page, '백업 파일 저장됨 ✅', { timeout });
  const added = readdirSync(saveDir).filter((f) => !before.has(f));
  assert.equal(added.length, 1, `one new file in ${JSON.stringify(readdirSync(saveDir))}`);
  return join(saveDir, added[0]);
}

async function openRestore(page) {
  if (await page.$('#restoreModal[open]')) return;
  await openSettings(page);
  await page.click('#settingsModal [data-action="open-restore"]');
  await page.waitForSelector('#restoreModal[open]');
}

// Chooses a file in the restore dialog's hidden file field.
async function chooseFile(page, name, text, mimeType = 'application/json') {
  await openRestore(page);
  const buffer = Buffer.isBuffer(text) ? text : Buffer.from(text, 'utf8');
  await page.setInputFiles('#restoreFile', { name, mimeType, buffer });
}

async function restore(page) {
  await page.click('#restoreModal [data-action="do-restore"]');
}

async function wipe(page) {
  await openSettings(page);
  await page.click('#settingsModal [data-action="wipe"]');
  await page.waitForSelector('#confirmModal[open]');
  assert.equal(await page.textContent('#confirmMessage'), '모든 데이터를 삭제할까요?');
  await page.click('#confirmModal [data-action="confirm-yes"]');
  await waitToast(page, '전체 삭제됨');
}

const verifyCalls = (page) => {
  const seen = [];
  page.on('request', (req) => {
    if (req.url().endsWith('/__hearthlog/invoke') && JSON.parse(req.postData() || '{}').cmd === 'verify_integrity_payload') seen.push(req);
  });
  return seen;
};

describe('back up, wipe and restore with the device signature', () => {
  it('writes a signed file, wipes, restores it with every record verified again, and the wipe and the restore can be undone', async () => {
    const { page, context, errors } = await openPage(browser, bridge.url);
    await seal(page, { summary: '첫 기록 <b>굵게</b>' });
    await seal(page, { summary: '둘째 기록', name: '학생5' });
    const sealedState = await stored(page);

    // The settings dialog and its three operations.
    await openSettings(page);
    assert.deepEqual(await page.$$eval('#settingsModal .settingsAction', (els) => els.map((e) => [e.dataset.action, e.className, e.textContent])), [
      ['backup', 'settingsAction', '백업현재 데이터를 JSON 파일로 저장합니다.'],
      ['open-restore', 'settingsAction', '복구백업 파일로 현재 데이터를 덮어씁니다.'],
      ['wipe', 'settingsAction danger', '삭제모든 증거와 사건 데이터를 삭제합니다.'],
    ]);
    assert.ok(await page.$('.sidebarSettingsBtn.active'));
    await page.click('#settingsModal [data-action="close-settings"]');
    assert.equal(await page.$('#settingsModal[open]'), null);
    assert.equal(await page.$('.sidebarSettingsBtn.active'), null);

    const file = await backUp(page);
    assert.match(file, /hearthlog_backup_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}\.json$/);
    assert.ok(await page.$('#settingsModal[open]'), 'the settings dialog stays open');
    const text = readFileSync(file, 'utf8');
    assert.ok(text.startsWith('{\n  "schema": "hearthlog-backup/v3",\n  "exportedAt": '));
    assert.ok(!text.endsWith('\n'));
    const backup = JSON.parse(text);
    assert.equal(backup.manifest.algorithm, 'host-ed25519-v1');
    assert.equal(backup.manifest.signerFingerprint, await page.evaluate(() => localStorage.getItem('hearthlog_device_signer_fingerprint_v1')));
    assert.deepEqual(backup.state.records.map((r) => r.id), sealedState.records.map((r) => r.id));
    assert.ok((await logLines(page)).includes(`backup saved ${file}`));

    await wipe(page);
    assert.equal(await page.$('#settingsModal[open]'), null);
    assert.equal(await stored(page), null);
    assert.equal(await storedText(page, 'hearthlog_seed_disabled_v1'), '1');
    assert.ok(await page.$('.topNavBtn.active[data-tab="cases"]'));
    assert.deepEqual(await page.$eval('#toast .toastAct', (el) => [el.hidden, el.textContent]), [false, '되돌리기']);
    // Undo within the six seconds brings everything back and stores it.
    await page.click('#toast .toastAct');
    await waitToast(page, '복구 완료');
    assert.deepEqual((await stored(page)).records, sealedState.records);
    assert.equal(await storedText(page, 'hearthlog_seed_disabled_v1'), null);

    // Wipe again, reload: the page starts empty and seeds nothing.
    await wipe(page);
    await page.reload();
    await ready(page);
    assert.equal(await stored(page), null);

    const verified = verifyCalls(page);
    await openRestore(page);
    assert.equal(await page.textContent('#restoreFileName'), '선택된 파일 없음');
    await page.setInputFiles('#restoreFile', file);
    await waitToast(page, '백업 파일 선택됨');
    const name = file.split('/').pop();
    assert.equal(await page.textContent('#restoreFileName'), `선택됨: ${name}`);
    await restore(page);
    await waitToast(page, '복구 완료 · 서명확인 · 검증 2 · 레거시 0 · 외부 0 · 경고 0');
    assert.equal(verified.length, 3, 'the backup and each record verified');
    assert.equal(await page.$('#restoreModal[open]'), null);
    assert.ok(await page.$('.topNavBtn.active[data-tab="cases"]'));
    const restored = await stored(page);
    assert.equal(restored.tab, 'cases');
    assert.deepEqual(restored.records.map((r) => r.id), sealedState.records.map((r) => r.id));
    // The records' calls went out in list order.
    const verifiedIds = verified.slice(1).map((req) => JSON.parse(JSON.parse(req.postData()).payload.args.payload).recordId);
    assert.deepEqual(verifiedIds, restored.records.map((r) => r.integrity.recordId));
    for (const r of restored.records) {
      assert.equal(r.integrity.crypto.code, 'ok');
      assert.ok(r.integrity.crypto.verifiedAt > backup.exportedAt, 'checked again after the backup');
    }
    // Nothing of the records but their signature check differs from the backup.
    const withoutCheck = (r) => ({ ...r, integrity: { ...r.integrity, crypto: null } });
    assert.deepEqual(restored.records.map(withoutCheck), backup.state.records.map(withoutCheck));
    assert.deepEqual(restored.cases, backup.state.cases);
    assert.ok((await logLines(page)).some((l) => l === 'restore ok ok 2 0 0 0'));

    await page.click('[data-action="tab"][data-tab="records"]');
    await page.waitForSelector('.recMini');
    const cards = await page.$$eval('.recMini', (els) => els.map((e) => e.textContent));
    assert.equal(cards.length, 2);
    assert.ok(cards.every((c) => c.includes('무결성OK')), cards.join('\n'));
    assert.equal(await page.$('.recMini b'), null, 'record texts are not markup');

    // The chosen file stays: restoring the wrong file can be undone, also
    // after a double press, which restores once.
    await chooseFile(page, 'empty.json', '{"records":[]}');
    await waitToast(page, '백업 파일 선택됨');
    await page.evaluate(() => {
      const button = document.querySelector('#restoreModal [data-action="do-restore"]');
      button.click();
      button.click();
    });
    await waitToast(page, '복구 완료 · 레거시 백업 · 검증 0 · 레거시 0 · 외부 0 · 경고 0');
    assert.deepEqual((await stored(page)).records, []);
    await page.click('#toast .toastAct');
    await waitToast(page, '복구를 취소하고 이전 데이터로 되돌렸어요');
    assert.deepEqual((await stored(page)).records.map((r) => r.id), sealedState.records.map((r) => r.id));
    assert.equal((await logLines(page)).filter((l) => l.startsWith('restore ok legacy-backup')).length, 1);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('a refused signed file says why, and the notice stays until it is closed', async () => {
    const { page, context, errors } = await openPage(browser, bridge.url);
    await seal(page);
    const file = await backUp(page);
    const before = await stored(page);
    const backup = JSON.parse(readFileSync(file, 'utf8'));
    const variant = (change) => {
      const copy = JSON.parse(JSON.stringify(backup));
      change(copy);
      return copy;
    };
    const blocked = '복구 중단 · 서명 검증 실패 · ';
    for (const [what, content, code, reason] of [
      ['changed.json', variant((f) => {
        const rev = f.state.records[0].integrity.revisions[0];
        rev.summarySnapshot = rev.summarySnapshot.replace(/.$/, '!');
      }), 'backup-hash-mismatch', '백업 본문이 서명 당시 state와 달라요. 위변조 가능성이 있어요.'],
      ['unsigned.json', variant((f) => { delete f.manifest.signature; }), 'backup-signature-missing', '백업 서명 정보가 비어 있어요.'],
      ['no-key.json', variant((f) => { f.manifest.signerPublicKey = ''; }), 'backup-signature-missing', '백업 서명 정보가 비어 있어요.'],
      ['bad-key.json', variant((f) => { f.manifest.signerPublicKey = '%%not base64%%'; }), 'backup-key-damaged',
        '백업의 서명 공개키가 손상돼 읽을 수 없어요.'],
      ['short-key.json', variant((f) => { f.manifest.signerPublicKey = f.manifest.signerPublicKey.slice(0, 20); }), 'backup-key-damaged',
        '백업의 서명 공개키가 손상돼 읽을 수 없어요.'],
      ['bad-signature.json', variant((f) => { f.manifest.signature = f.manifest.signature.slice(0, -8); }), 'backup-signature-damaged',
        '백업의 서명값이 손상돼 읽을 수 없어요.'],
      ['other-key.json', variant((f) => { f.manifest.signerFingerprint = 'f'.repeat(64); }), 'fingerprint-mismatch',
        '서명 공개키의 지문이 저장된 지문과 일치하지 않아요.'],
    ]) {
      await chooseFile(page, what, JSON.stringify(content, null, 2));
      await waitToast(page, '백업 파일 선택됨');
      await restore(page);
      await waitToast(page, blocked + reason);
      assert.equal(await page.textContent('#toast .toastAct'), '닫기', `${what}: a notice that stays`);
      assert.ok(await page.$('#restoreModal[open]'), 'the dialog stays open');
      assert.ok((await logLines(page)).some((l) => l.startsWith(`restore blocked ${code} `)), code);
      assert.deepEqual(await stored(page), before);
      await page.click('#restoreModal [data-action="close-restore"]');
    }
    // Still there well after a plain notice (1.2 s) and an undo notice (6 s)
    // would have gone, and after a render; gone once closed.
    const since = await page.evaluate(() => performance.now());
    await page.waitForFunction((t) => performance.now() - t > 7000, since, { timeout: LIMITS.step });
    await page.click('.topNavBtn[data-tab="records"]');
    await page.waitForSelector('.recordsPageShell');
    await page.waitForSelector('#toast.show');
    assert.equal(await page.textContent('#toast .toastMsg'), `${blocked}서명 공개키의 지문이 저장된 지문과 일치하지 않아요.`);
    await page.click('#toast .toastAct');
    await page.waitForFunction(() => !document.querySelector('#toast.show'));
    // A restore that goes through after a refusal does not bring it back.
    await chooseFile(page, 'unsigned.json', JSON.stringify(variant((f) => { delete f.manifest.signature; })));
    await waitToast(page, '백업 파일 선택됨');
    await restore(page);
    await waitToast(page, `${blocked}백업 서명 정보가 비어 있어요.`);
    await chooseFile(page, 'good.json', readFileSync(file));
    await waitToast(page, '백업 파일 선택됨');
    await restore(page);
    await waitToast(page, '복구 완료 · 서명확인 · 검증 1 · 레거시 0 · 외부 0 · 경고 0');
    await page.waitForFunction(() => !document.querySelector('#toast.show'), null, { timeout: LIMITS.step });
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('the sample pack restores as a legacy backup; a backup of another device counts its records as foreign', async () => {
    const { page, context } = await openPage(browser, bridge.url);
    await chooseFile(page, 'sample_pack_v7.json', readFileSync(samplePackPath));
    await waitToast(page, '백업 파일 선택됨');
    await restore(page);
    await waitToast(page, '복구 완료 · 레거시 백업 · 검증 0 · 레거시 55 · 외부 0 · 경고 0');
    const state = await stored(page);
    assert.equal(state.records.length, 55);
    assert.equal(Object.keys(state.cases).length, 6);
    await context.close();

    // A second bridge has a key of its own: another device.
    const otherDir = mkdtempSync(join(tmpdir(), 'hl-backup-other-'));
    const other = await startBridge({ saveDir: otherDir });
    try {
      const o = await openPage(browser, other.url);
      await seal(o.page);
      await openSettings(o.page);
      await o.page.click('#settingsModal [data-action="backup"]');
      await waitToast(o.page, '백업 파일 저장됨 ✅');
      await o.context.close();
      const [name] = readdirSync(otherDir);
      const mine = await openPage(browser, bridge.url);
      await chooseFile(mine.page, name, readFileSync(join(otherDir, name)));
      await waitToast(mine.page, '백업 파일 선택됨');
      await restore(mine.page);
      await waitToast(mine.page, '복구 완료 · 서명확인 · 검증 0 · 레거시 0 · 외부 1 · 경고 0');
      await mine.context.close();
    } finally {
      await other.stop();
      rmSync(otherDir, { recursive: true, force: true });
    }
  });

  it('a cancelled save dialog shows nothing; a failing write says so; the sample action loads the built-in pack', async () => {
    const { page, context, native, errors } = await openPage(browser, bridge.url);
    native.saveAnswer = null;
    await openSettings(page);
    const answered = page.waitForResponse((r) => r.url().endsWith('/__hearthlog/invoke')
      && JSON.parse(r.request().postData() || '{}').cmd === 'dialog|save');
    await page.click('#settingsModal [data-action="backup"]');
    await answered;
    // Once the page has taken the answer, its progress notice goes and no
    // notice comes in the half second after.
    await page.waitForSelector('#settingsModal [data-action="backup"]:not([aria-busy])');
    await page.waitForTimeout(500);
    assert.equal(await page.$('#toast.show'), null);

    writeFileSync(join(saveDir, 'a-file'), 'x');
    native.saveAnswer = join(saveDir, 'a-file', 'sub', 'backup.json');
    await page.click('#settingsModal [data-action="backup"]');
    await waitToast(page, '백업 저장에 실패했어요');
    assert.ok((await logLines(page)).some((l) => l.startsWith('backup save failed cannot create output directory: ')));

    await page.evaluate(() => {
      const b = document.createElement('button');
      b.id = 'loadSample';
      b.textContent = 'load-sample';
      b.setAttribute('data-action', 'load-sample');
      document.querySelector('.serviceContent').prepend(b);
    });
    await page.click('[data-action="close-settings"]');
    const fetched = [];
    page.on('request', (req) => { if (req.url().includes('sample_pack_v7')) fetched.push(req.headers()['cache-control'] || ''); });
    await page.click('#loadSample');
    await page.waitForSelector('#confirmModal[open]');
    assert.equal(await page.textContent('#confirmMessage'), '샘플 데이터를 불러올까요?(현재 데이터는 샘플로 덮어써집니다)');
    await page.click('#confirmModal [data-action="confirm-yes"]');
    await waitToast(page, '샘플 데이터를 불러왔어요 ✅');
    assert.equal(fetched.length, 1);
    assert.ok(await page.$('.topNavBtn.active[data-tab="records"]'));
    assert.equal((await stored(page)).records.length, 55);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('bad input', () => {
  it('files that are no backup get the right notice and change nothing; texts and names stay text', async () => {
    const { page, context, errors } = await openPage(browser, bridge.url);
    await seal(page);
    const before = await stored(page);
    const keep = async () => assert.deepEqual(await stored(page), before);

    // Nothing chosen yet.
    await openRestore(page);
    await restore(page);
    await waitToast(page, '백업 파일을 먼저 선택하세요');

    // Not UTF-8 (EUC-KR bytes and a UTF-16 file): refused when read.
    for (const [name, bytes] of [
      ['euc-kr.json', Buffer.from([0x7b, 0x22, 0xc7, 0xd1, 0x22, 0x3a, 0x31, 0x7d])],
      ['utf16.json', Buffer.from('\ufeff{"records":[]}', 'utf16le')],
    ]) {
      await chooseFile(page, name, bytes);
      await waitToast(page, '파일을 읽지 못했어요');
      assert.ok((await logLines(page)).includes(`restore file read error ${name}`));
      await restore(page);
      await waitToast(page, '백업 파일을 먼저 선택하세요');
      await keep();
      await page.click('#restoreModal [data-action="close-restore"]');
    }

    // Read, but no JSON object or list: named as no readable backup, in a
    // notice that stays.
    const cut = JSON.stringify({ records: [{ id: 'R1', summary: '잘린 기록' }] }).slice(0, 30);
    for (const [name, text] of [['notes.txt', '메모일 뿐'], ['number.json', '42'], ['string.json', '"hearthlog"'], ['null.json', 'null'],
      ['empty.json', ''], ['notjson.json', cut]]) {
      await chooseFile(page, name, text);
      await waitToast(page, '백업 파일 선택됨');
      await restore(page);
      await waitToast(page, '복구 중단 · 읽을 수 있는 백업 파일이 아니에요 (JSON이 아니거나 잘린 파일)');
      assert.equal(await page.textContent('#toast .toastAct'), '닫기');
      assert.equal(await page.textContent('#restoreFileName'), `선택됨: ${name}`);
      assert.ok((await logLines(page)).includes('restore refused backup-not-json'));
      await keep();
      await page.click('#restoreModal [data-action="close-restore"]');
    }

    // A hostile name and a v3 file of 50 MB without signature: refused, the name shown as text.
    const hostile = '<img src=x onerror="window.__pwned=1">.json';
    const big = JSON.stringify({
      schema: 'hearthlog-backup/v3', state: { records: [{ summary: '<script>window.__pwned=1</script>' }] }, padding: 'x'.repeat(50 * 1024 * 1024),
    });
    const bigFile = join(saveDir, hostile);
    writeFileSync(bigFile, big);
    await openRestore(page);
    await page.setInputFiles('#restoreFile', bigFile);
    await waitToast(page, '백업 파일 선택됨');
    assert.equal(await page.textContent('#restoreFileName'), `선택됨: ${hostile}`);
    await restore(page);
    await waitToast(page, '복구 중단 · 서명 검증 실패 · 백업 서명 정보가 비어 있어요.');
    await keep();
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.$('#restoreModal img'), null);

    assert.deepEqual(errors, []);
    await context.close();
  });

  it('files that would replace the data by nothing, or by what cannot be stored, are refused; the store stays byte for byte', async () => {
    const { page, context, errors } = await openPage(browser, bridge.url);
    await seal(page);
    const sealedRecord = (await stored(page)).records[0];
    const beforeText = await storedText(page);
    const copied = { id: sealedRecord.id, ts: sealedRecord.ts, summary: sealedRecord.summary, actor: sealedRecord.actor };
    const notState = '복구 중단 · 기록이나 사건이 들어 있는 백업 파일이 아니에요';
    const deep = (n) => `{"records":[],"cases":{"C":{"title":"t","scoreByRecordId":${'{"a":'.repeat(n)}1${'}'.repeat(n)}}}}`;
    for (const [name, text, notice] of [
      ['empty-object.json', '{}', notState],
      ['empty-list.json', '[]', notState],
      ['package.json', '{"name":"x","version":"1.0.0"}', notState],
      ['records-list.json', JSON.stringify([copied, { ...copied, id: 'REC_other' }]), notState],
      ['one-record.json', JSON.stringify(copied), notState],
      ['list.json', '[1, 2, 3]', notState],
      ['v4.json', JSON.stringify({ schema: 'hearthlog-backup/v4', state: { records: [] }, manifest: {} }), '복구 중단 · 알 수 없는 백업 형식이에요'],
      ['nested.json', '['.repeat(100000) + ']'.repeat(100000), '복구 중단 · 너무 깊게 중첩된 값이 있어 저장할 수 없는 파일이에요'],
      ['deep-case.json', deep(10000), '복구 중단 · 너무 깊게 중첩된 값이 있어 저장할 수 없는 파일이에요'],
      ['twice.json', JSON.stringify({ records: [copied, { ...copied, summary: '다른 내용' }] }), `복구 중단 · 같은 기록 ID가 두 번 들어 있어요 (${copied.id})`],
    ]) {
      await chooseFile(page, name, text);
      await waitToast(page, '백업 파일 선택됨');
      await restore(page);
      await waitToast(page, notice);
      assert.ok(await page.$('#restoreModal[open]'), `${name}: the dialog stays open`);
      assert.equal(await storedText(page), beforeText, name);
      await page.click('#restoreModal [data-action="close-restore"]');
    }
    // A later backup still writes.
    const file = await backUp(page);
    assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')).state.records.map((r) => r.id), [sealedRecord.id]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('a legacy backup of 6,000 records restores, is there after a reload and backs up again whole', async () => {
    const { page, context, errors } = await openPage(browser, bridge.url);
    await ready(page);
    const records = Array.from({ length: 6000 }, (_, i) => ({
      id: `REC_many_${i}`, ts: new Date(Date.UTC(2025, 0, 1) + i * 3600000).toISOString(), storeType: '문서', lv: 'LV2',
      actor: { type: '학부모', name: `학부모${i % 40}` }, related: [], place: '교실',
      summary: `${i}번째 기록: 학부모가 수업 중 교실로 찾아와 담임 교체를 요구하며 큰 소리로 항의함`,
    }));
    // Each step here works over all 6,000 records: a slow machine takes minutes.
    const timeout = LIMITS.heavy;
    await chooseFile(page, 'many.json', JSON.stringify({ v: 7, state: { records, cases: {} } }));
    await waitToast(page, '백업 파일 선택됨', { timeout });
    await restore(page);
    await waitToast(page, '복구 완료 · 레거시 백업 · 검증 0 · 레거시 6000 · 외부 0 · 경고 0', { timeout });
    const text = await storedText(page);
    assert.ok(text.length > 5 * 1024 * 1024, `stored ${text.length} characters, more than local storage holds`);
    await page.reload({ timeout });
    await ready(page);
    assert.equal((await stored(page)).records.length, 6000);
    await page.click('[data-action="tab"][data-tab="records"]', { timeout });
    await page.waitForSelector('.recMini', { timeout });
    const file = await backUp(page, { timeout });
    const backup = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(backup.state.records.length, 6000);
    assert.equal(backup.state.records[5999].id, 'REC_many_5999');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('a restore that the store has no room for changes nothing and says the storage is full', async () => {
    const origin = new URL(bridge.url).origin;
    const { page, context, errors } = await openPage(browser, bridge.url, { quota: 1024 * 1024 });
    await seal(page);
    const beforeText = await storedText(page);
    const records = Array.from({ length: 1500 }, (_, i) => ({
      id: `REC_full_${i}`, ts: '2026-03-02T01:00:00.000Z', actor: { type: '학생', name: `학생${i % 40}` },
      // Random text: the store may compress what repeats.
      summary: `${i}번째 기록 ${randomBytes(300).toString('base64')}`,
    }));
    await chooseFile(page, 'full.json', JSON.stringify({ records }));
    await waitToast(page, '백업 파일 선택됨');
    await restore(page);
    await waitToast(page, '저장 공간이 가득 차서 저장하지 못했어요. 아무것도 바뀌지 않았어요. 디스크 공간을 비우거나 백업 파일을 저장해 두면 데이터를 지킬 수 있어요.');
    assert.equal(await storedText(page), beforeText);
    // The page went back to the stored state (its render closed the dialog).
    await page.waitForFunction(() => !document.querySelector('#restoreModal[open]'));
    await page.click('[data-action="tab"][data-tab="records"]');
    await page.waitForSelector('.recMini');
    assert.equal((await page.$$('.recMini')).length, 1);
    // With room again everything works as before.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
    await page.click('[data-action="tab"][data-tab="cases"]');
    await page.waitForFunction(() => document.querySelector('.topNavBtn.active[data-tab="cases"]'));
    assert.equal(await storedTab(page, 'cases'), 'cases');
    assert.deepEqual(errors, []);
    await context.close();
  });

  it('a file dropped on the drop zone is read; dragging over it marks it', async () => {
    const { page, context } = await openPage(browser, bridge.url);
    await openRestore(page);
    const text = readFileSync(samplePackPath, 'utf8');
    const classes = await page.evaluate(async (content) => {
      const zone = document.getElementById('restoreDropZone');
      const inner = zone.firstElementChild;
      const transfer = new DataTransfer();
      transfer.items.add(new File([content], 'dropped.json', { type: 'application/json' }));
      const fire = (el, type, related) => {
        const ev = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer, relatedTarget: related });
        el.dispatchEvent(ev);
        return ev.defaultPrevented;
      };
      const seen = [];
      seen.push(fire(inner, 'dragenter'), zone.classList.contains('isDrag'));
      seen.push(fire(inner, 'dragover'), zone.classList.contains('isDrag'));
      fire(inner, 'dragleave', zone);
      seen.push(zone.classList.contains('isDrag'));
      fire(zone, 'dragleave', document.body);
      seen.push(zone.classList.contains('isDrag'));
      fire(zone, 'dragover');
      seen.push(fire(inner, 'drop'), zone.classList.contains('isDrag'));
      return seen;
    }, text);
    assert.deepEqual(classes, [true, true, true, true, true, false, true, false]);
    await waitToast(page, '백업 파일 선택됨');
    assert.equal(await page.textContent('#restoreFileName'), '선택됨: dropped.json');
    // Enter on the focused drop zone opens the file field's chooser.
    const chooser = page.waitForEvent('filechooser');
    await page.focus('#restoreDropZone');
    await page.keyboard.press('Enter');
    await chooser;
    await context.close();
  });

  it('outside the desktop host a backup fails with the generic notice and a v3 file cannot be verified', async () => {
    const { page, context } = await openPage(browser, plain.url);
    await openSettings(page);
    await page.click('#settingsModal [data-action="backup"]');
    await waitToast(page, '오류 발생: 로그를 확인하세요');
    const [name] = readdirSync(saveDir).filter((f) => f.startsWith('hearthlog_backup_'));
    await chooseFile(page, name, readFileSync(join(saveDir, name)));
    await waitToast(page, '백업 파일 선택됨');
    await restore(page);
    await waitToast(page, '복구 중단 · 서명 검증 실패 · Host 검증기를 사용할 수 없어요.');
    assert.ok((await logLines(page)).some((l) => l.startsWith('restore blocked shell-unavailable ')));
    await context.close();
  });
});

import { beforeAll, describe, expect, it } from 'vitest';
import { createSealedRecord, amendSealedRecord } from '../../src/core/seal.js';
import { reverifyRecord } from '../../src/core/integrity.js';
import {
  amendForm, filterRecords, recordCard, recordClipboardText, renderRecordDetail, renderRecordsPage,
} from '../../src/records/records.js';
import { checkAmendDraft, loadAmendDraft } from '../../src/records/composer.js';
import { newRecordDraft } from '../../src/core/drafts.js';

const base = (id, ts, over = {}) => ({
  id, ts, storeType: '전화', storeOther: '', lv: 'LV2', actor: { type: '학생', name: '학생1' }, related: [],
  place: '교실', placeOther: '', summary: `${id} 복도 언쟁`, ...over,
});

let records;
let amended;
beforeAll(async () => {
  const a = await createSealedRecord(base('R_A', '2026-01-01T00:00:00.000Z'));
  const b = await createSealedRecord(base('R_B', '2026-03-01T00:00:00.000Z', { actor: { type: '학부모', name: '1번 모' }, place: '급식실', summary: 'Lunch 소란' }));
  const c = await createSealedRecord(base('R_C', '2026-02-01T00:00:00.000Z', { actor: { type: '외부인', name: '김OO' } }));
  amended = await amendSealedRecord(c, { ...c, summary: '정정된 내용입니다' }, { reason: '표현 보완' });
  records = [a, b, amended];
});

describe('records page', () => {
  it('lists newest first and counts all records', () => {
    const { shown } = filterRecords(records, {});
    expect(shown.map((r) => r.id)).toEqual(['R_B', 'R_C', 'R_A']);
    const html = renderRecordsPage({ records }, {});
    expect(html).toContain('총 <b>3</b>개');
    expect(html.indexOf('R_B')).toBeLessThan(html.indexOf('R_A'));
    expect(html).toContain('<datalist id="dlFilterActor">');
  });
  it('filters by actor title and by keyword, ignoring case', () => {
    expect(filterRecords(records, { recFilterActor: '학생' }).shown.map((r) => r.id)).toEqual(['R_A']);
    expect(filterRecords(records, { recFilterActor: '직접입력' }).shown.map((r) => r.id)).toEqual(['R_C']);
    expect(filterRecords(records, { recFilterKeyword: 'lunch' }).shown.map((r) => r.id)).toEqual(['R_B']);
    expect(filterRecords(records, { recFilterKeyword: '급식실' }).shown.map((r) => r.id)).toEqual(['R_B']);
    expect(filterRecords(records, { recFilterKeyword: '2026-02' }).shown.map((r) => r.id)).toEqual(['R_C']);
    const html = renderRecordsPage({ records }, { recFilterKeyword: 'zzz' });
    expect(html).toContain('필터 <b>0</b>/3');
    expect(html).toContain('필터 결과가 없어요.');
    expect(renderRecordsPage({ records: [] }, {})).toContain('아직 증거가 없어요.');
  });
  it('empties the place filter whenever drawn; shows typed filter drafts', () => {
    const ui = { recFilterPlace: 'x', recFilterPlaceDraft: 'y', recFilterActor: 'a', recFilterActorDraft: 'typed' };
    const html = renderRecordsPage({ records }, ui);
    expect(ui.recFilterPlace).toBe('');
    expect(ui.recFilterPlaceDraft).toBe('');
    expect(html).toContain('value="typed"');
  });
  it('cards: original vs amended', () => {
    const orig = recordCard(records[0]);
    expect(orig).toContain('원본');
    expect(orig).toContain('기록 봉인');
    expect(orig).toContain('무결성OK');
    expect(orig).not.toContain('amended');
    const am = recordCard(amended);
    expect(am).toContain('class="recMini recMiniTrust amended"');
    expect(am).toContain('정정 1');
    expect(am).toContain('최종 수정봉인');
  });
  it('a tampered record shows 검증필요', () => {
    const bad = JSON.parse(JSON.stringify(records[0]));
    bad.integrity.revisions[0].summarySnapshot = '다른 내용';
    expect(recordCard(bad)).toContain('검증필요');
  });
  it('a record changed in place is evaluated anew on the next render', () => {
    const rec = JSON.parse(JSON.stringify(records[0]));
    expect(renderRecordsPage({ records: [rec] }, {})).toContain('무결성OK');
    expect(renderRecordsPage({ records: [rec] }, {})).toContain('무결성OK');
    rec.integrity.revisions[0].summarySnapshot = '메모리에서만 바뀐 내용';
    const html = renderRecordsPage({ records: [rec] }, {});
    expect(html).toContain('검증필요');
    expect(html).toContain('메모리에서만 바뀐 내용');
  });
  it('a re-verification that fails turns a kept card to 검증필요', async () => {
    // A signed record whose seal-time check passed; verifying it again outside
    // the host fails and stores that check in the envelope.
    const rec = JSON.parse(JSON.stringify(records[0]));
    Object.assign(rec.integrity.revisions[0], {
      signature: 'c2ln', signerPublicKey: 'cGs=', signerFingerprint: 'fp', signatureAlgorithm: 'host-ed25519-v1',
    });
    rec.integrity.crypto = { valid: true, code: 'ok', message: 'ok', signerFingerprint: 'fp', algorithm: 'host-ed25519-v1' };
    expect(renderRecordsPage({ records: [rec] }, {})).toContain('무결성OK');
    const reverified = await reverifyRecord(rec);
    expect(reverified.integrity.crypto.valid).toBe(false);
    expect(renderRecordsPage({ records: [reverified] }, {})).toContain('검증필요');
    expect(renderRecordsPage({ records: [rec] }, {})).toContain('무결성OK');
  });
  it('markup in record fields is shown as text', () => {
    const evil = base('R_<x>', '2026-01-01T00:00:00.000Z', { summary: '<script>alert(1)</script>', actor: { type: '학생', name: '<evil-b>' }, place: '기타', placeOther: '"><evil-p>' });
    const html = renderRecordsPage({ records: [evil] }, {}) + renderRecordDetail({ records: [evil] }, { viewRecordId: 'R_<x>' });
    expect(html).not.toMatch(/<script|<evil|<x>|"><evil/);
    expect(html).toContain('&lt;script&gt;alert(1)&lt;/script&gt;');
  });
});

describe('record detail', () => {
  it('a missing record shows its empty box', () => {
    expect(renderRecordDetail({ records }, { viewRecordId: 'nope' })).toContain('증거를 찾을 수 없어요.');
  });
  it('current tab: verdict, revision count and facts', () => {
    const html = renderRecordDetail({ records }, { viewRecordId: 'R_A', recordModalTab: 'current' });
    expect(html).toContain('증거관리 · 상세');
    expect(html).toContain('integrityBadge ok');
    expect(html).toContain('rev 1');
    expect(html).toContain('서명 없는 레거시 해시봉인 기록이에요.');
    expect(html).toContain('관련자 없음');
  });
  it('history tab lists the amendment first with 최신', () => {
    const html = renderRecordDetail({ records }, { viewRecordId: 'R_C', recordModalTab: 'history' });
    const items = html.split('<article class="revisionItem').slice(1);
    expect(items).toHaveLength(2);
    expect(items[0]).toContain('정정 봉인');
    expect(items[0]).toContain('최신');
    expect(items[0]).toContain('표현 보완');
    expect(items[1]).toContain('초기 봉인');
    expect(items[1]).not.toContain('최신');
  });
  it('edit tab from the tab bar shows the hint, not the form', () => {
    const html = renderRecordDetail({ records }, { viewRecordId: 'R_A', recordModalTab: 'edit' });
    expect(html).toContain('이 기록 정정');
    expect(html).not.toContain('recordEditPanel');
    const editing = renderRecordDetail({ records }, { viewRecordId: 'R_A', recordEditId: 'R_A', recordModalTab: '' }, newRecordDraft());
    expect(editing).toContain('recordEditPanel');
  });
  it.each([
    ['기타/외부인', ''], ['기타/외부인', '김OO'], [' 기타/외부인 ', ''], ['외부인', ''], ['기타', ''],
  ])('a record whose actor type is %j (name %j) opens as 직접입력, ready to amend', (type, name) => {
    const d = loadAmendDraft(newRecordDraft(), { ...base('R_OLD', '2026-01-05T00:00:00.000Z'), actor: { type, name } });
    expect(d).toMatchObject({ actorTypeText: '직접입력', actorNameOther: name });
    const html = amendForm(d, {});
    expect(html).toContain('정정 봉인 가능');
    expect(html).not.toContain('필수: 주체');
    expect(html).toMatch(/<option value="직접입력" selected>직접입력<\/option>/);
    expect(html).not.toMatch(/id="btnSaveRecordAmend"[^>]* disabled/);
    expect(checkAmendDraft(d)).toMatchObject({ actorTypeText: '직접입력', actorNameTxt: name, allowEmptyActorName: true });
  });
  it('amend form pill and disabled save button', () => {
    const d = { ...newRecordDraft(), actorNameOther: '학생1', summary: '' };
    const html = amendForm(d, {});
    expect(html).toContain('필수: 내용');
    expect(html).toMatch(/id="btnSaveRecordAmend"[^>]* disabled aria-disabled="true"/);
    expect(amendForm({ ...d, summary: '충분한 내용' }, {})).toContain('정정 봉인 가능');
    const odd = amendForm({ ...d, placeText: '연구실', place: '연구실' }, {});
    expect(odd).toMatch(/<option value="연구실" selected>연구실<\/option><option value="교실">/);
  });
});

describe('copy', () => {
  it('writes the normalised record as JSON indented by two blanks', () => {
    const text = recordClipboardText(amended);
    expect(text.split('\n')[1]).toMatch(/^ {2}"id": "R_C",$/);
    const parsed = JSON.parse(text);
    expect(parsed.integrity.revisionCount).toBe(2);
    expect(parsed.summary).toBe('정정된 내용입니다');
  });
});

import { beforeEach, describe, expect, it } from 'vitest';
import {
  amendSetters, applyDraftField, buildComposerForm, buildRecordFromDraft, checkAmendDraft,
  checkComposerDraft, clearComposerDraft, composerSetters, draftReadiness, loadAmendDraft,
  resetAmendDraft, syncRecordDraft, addRelatedFromDraft, removeRelatedAt, prepareNextComposerDraft,
} from '../../src/records/composer.js';
import { newRecordDraft } from '../../src/core/drafts.js';

// The page's two record drafts; every test starts them afresh.
const composerDraft = newRecordDraft();
const amendDraft = newRecordDraft();

const ready = (over = {}) => ({ ...newRecordDraft(), summary: '복도에서 언쟁', actorNameOther: '학생1', ts: '2026-03-18T09:30', ...over });

describe('drafts', () => {
  beforeEach(() => { clearComposerDraft(composerDraft); resetAmendDraft(amendDraft); });

  it('a new draft starts with the fixed defaults and the phrase 전자서명', () => {
    const d = newRecordDraft();
    expect(d).toMatchObject({
      intake: '상담', actorTypeText: '학생', actorType: '학생', actorNameChoice: '__OTHER__', relType: '학부모',
      placeText: '교실', storeType: '전화', lv: 'LV2', summary: '', signerLabel: '전자서명', sealReason: '',
    });
    expect(d.ts).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/);
  });

  it('clearing the composer gives the phrase 기기 봉인서명', () => {
    composerDraft.summary = 'x';
    clearComposerDraft(composerDraft);
    expect(composerDraft.summary).toBe('');
    expect(composerDraft.signerLabel).toBe('기기 봉인서명');
  });

  it('after a seal the composer keeps type, place, storage and channel', () => {
    Object.assign(composerDraft, ready({ placeText: '복도', place: '복도', intake: '관찰', related: [{ type: '학부모', name: '1번 모' }] }));
    prepareNextComposerDraft(composerDraft);
    expect(composerDraft).toMatchObject({ summary: '', actorNameOther: '', related: [], place: '복도', intake: '관찰', signerLabel: '기기 봉인서명', sealReason: '' });
  });

  it('loads a record into the amend form, old labels included', () => {
    loadAmendDraft(amendDraft, { id: 'R1', ts: '2026-01-02T03:04:00.000Z', actor: { type: '기타', name: '' }, place: '연구실', storeType: '기타', storeOther: 'USB', summary: '내용입니다', related: [{ type: '학생', name: '학생2' }] });
    expect(amendDraft).toMatchObject({ actorType: '기타', actorTypeText: '직접입력', placeText: '연구실', storeOther: 'USB', summary: '내용입니다', signerLabel: '전자서명' });
    expect(amendDraft.related).toEqual([{ type: '학생', name: '학생2' }]);
    expect(checkAmendDraft(amendDraft)).toMatchObject({ place: '기타', placeOther: '연구실', allowEmptyActorName: true });
  });

  it('syncRecordDraft fills empty labels from the stored values', () => {
    Object.assign(composerDraft, { placeText: '', place: '복도', actorTypeText: '', actorType: '외부인', signerLabel: '' });
    syncRecordDraft(composerDraft);
    expect(composerDraft).toMatchObject({ placeText: '복도', actorTypeText: '직접입력', signerLabel: '기기 봉인서명' });
  });
});

describe('setters', () => {
  beforeEach(() => { clearComposerDraft(composerDraft); resetAmendDraft(amendDraft); });

  it('actor type clears the name and renders; names do not render', () => {
    const ui = {};
    composerDraft.actorNameOther = '학생3';
    expect(applyDraftField(composerSetters, composerDraft, 'actorTypeText', '직접입력', ui)).toBe(true);
    expect(composerDraft).toMatchObject({ actorType: '외부인', actorTypeText: '직접입력', actorNameOther: '' });
    expect(applyDraftField(composerSetters, composerDraft, 'actorNameOther', '김OO', ui)).toBe(false);
    expect(applyDraftField(composerSetters, composerDraft, 'summary', '가나다라', ui)).toBe(false);
    expect(applyDraftField(composerSetters, composerDraft, 'nonsense', 'x', ui)).toBe(false);
    expect(applyDraftField(composerSetters, composerDraft, '__proto__', 'x', ui)).toBe(false);
  });

  it('place and storage: 기타 keeps the detail, a listed one empties it', () => {
    applyDraftField(composerSetters, composerDraft, 'placeText', '기타');
    applyDraftField(composerSetters, composerDraft, 'placeOther', '과학실');
    expect(composerDraft).toMatchObject({ place: '기타', placeOther: '과학실' });
    applyDraftField(composerSetters, composerDraft, 'placeText', '복도');
    expect(composerDraft).toMatchObject({ place: '복도', placeOther: '' });
    applyDraftField(composerSetters, composerDraft, 'storeTypeText', '녹음파일');
    expect(composerDraft.storeType).toBe('기타');
  });

  it('a detail written after another place or storage form was chosen stays empty', () => {
    // The detail field's last change event (it loses the focus as the form is
    // rebuilt) comes after the select's choice.
    for (const [select, detail, listed] of [['placeText', 'placeOther', '복도'], ['storeTypeText', 'storeOther', '문자']]) {
      applyDraftField(amendSetters, amendDraft, select, '기타');
      applyDraftField(amendSetters, amendDraft, detail, '연구실');
      applyDraftField(amendSetters, amendDraft, select, listed);
      applyDraftField(amendSetters, amendDraft, detail, '연구실');
      expect(amendDraft[detail]).toBe('');
      applyDraftField(amendSetters, amendDraft, select, '기타');
      expect(amendDraft[detail]).toBe('');
    }
  });

  it('related type unfolds the matching panel and drops the name only on a change', () => {
    const ui = {};
    amendDraft.relNameOther = '1번 모';
    applyDraftField(amendSetters, amendDraft, 'relTypeText', '학부모', ui);
    expect(amendDraft.relNameOther).toBe('1번 모');
    expect(ui.recEditRelatedOpen).toBe(true);
    applyDraftField(amendSetters, amendDraft, 'relTypeText', '관리자', ui);
    expect(amendDraft.relNameOther).toBe('');
    expect(ui.recRelatedOpen).toBeUndefined();
  });

  it('level only takes listed values', () => {
    applyDraftField(composerSetters, composerDraft, 'lvText', 'LV9');
    expect(composerDraft.lv).toBe('LV2');
    applyDraftField(composerSetters, composerDraft, 'lvText', 'LV4');
    expect(composerDraft.lv).toBe('LV4');
  });

  it('related parties: no repeats, removal by position, out of range ignored', () => {
    const d = newRecordDraft();
    d.relNameOther = ' 1번 모 ';
    expect(addRelatedFromDraft(d)).toBe('1번 모');
    d.relNameOther = '1번 모';
    addRelatedFromDraft(d);
    expect(d.related).toEqual([{ type: '학부모', name: '1번 모' }]);
    d.relNameOther = '';
    expect(addRelatedFromDraft(d)).toBe('');
    expect(removeRelatedAt(d, '5')).toBe(false);
    expect(removeRelatedAt(d, undefined)).toBe(false);
    expect(removeRelatedAt(d, '0')).toBe(true);
    expect(d.related).toEqual([]);
  });
});

describe('validators', () => {
  it.each([
    [{ ts: '2026-03' }, '시간을 입력하세요', '사건시각을 입력하세요'],
    [{ actorTypeText: '' }, '주체 정보를 입력하세요'],
    [{ actorNameOther: '  ' }, '주체 정보를 입력하세요'],
    [{ summary: ' abc ' }, '내용을 4글자 이상 입력하세요'],
    [{ placeText: ' ' }, '필수 정보를 입력하세요'],
    [{ storeTypeText: '' }, '필수 정보를 입력하세요'],
    [{ lvText: '' }, '필수 정보를 입력하세요'],
    [{ placeText: '기타', placeOther: ' ' }, '장소 상세(기타)를 입력하세요'],
    [{ storeTypeText: '기타', storeOther: '' }, '보관형태 상세(기타)를 입력하세요'],
  ])('%j gives its message', (over, msg, amendMsg = msg) => {
    expect(checkComposerDraft(ready(over))).toBe(msg);
    expect(checkAmendDraft(ready(over))).toBe(amendMsg);
  });

  it('the first failing rule wins', () => {
    expect(checkComposerDraft(ready({ ts: '', summary: '' }))).toBe('시간을 입력하세요');
  });

  it('cleans the values', () => {
    const res = checkComposerDraft(ready({
      summary: '  복도 언쟁  ', placeText: '연구실', storeTypeText: '기타', storeOther: ' USB ',
      related: [{ type: '학부모', name: ' ' }, { type: '학부모', name: '1번 모' }],
    }));
    expect(res).toMatchObject({
      actorTypeText: '학생', actorNameTxt: '학생1', allowEmptyActorName: false, place: '기타', placeOther: '연구실',
      storeType: '기타', storeOther: 'USB', lvText: 'LV2', summary: '복도 언쟁', relatedClean: [{ type: '학부모', name: '1번 모' }],
    });
    expect(res.tsISO).toBe(new Date(2026, 2, 18, 9, 30).toISOString());
  });

  it('직접입력 and 없음 need no name', () => {
    expect(checkComposerDraft(ready({ actorTypeText: '직접입력', actorNameOther: '' }))).toMatchObject({ allowEmptyActorName: true });
    expect(checkAmendDraft(ready({ actorTypeText: '없음', actorNameOther: '' }))).toMatchObject({ allowEmptyActorName: true });
  });
});

describe('buildRecordFromDraft', () => {
  const input = (over = {}) => ({
    tsISO: '2026-03-18T00:30:00.000Z', storeType: '전화', storeOther: 'x', lv: 'LV2', actorType: '학생',
    actorNameChoice: '__OTHER__', actorNameOther: ' 학생1 ', related: [], place: '교실', placeOther: 'y', summary: ' 내용입니다 ', ...over,
  });
  it('builds the fields in order, dropping details of listed places', () => {
    const rec = buildRecordFromDraft(input(), () => 'REC_1');
    expect(Object.keys(rec)).toEqual(['id', 'ts', 'storeType', 'storeOther', 'lv', 'actor', 'related', 'place', 'placeOther', 'summary']);
    expect(rec).toMatchObject({ id: 'REC_1', storeOther: '', placeOther: '', summary: '내용입니다', actor: { type: '학생', name: '학생1' } });
  });
  it('drops the actor, empty names and repeats from the related parties', () => {
    const rec = buildRecordFromDraft(input({
      related: [{ type: '학생', name: '학생1' }, { name: ' 김 ' }, { type: '외부인', name: '김' }, { type: '학부모', name: '' }],
    }), () => 'R');
    expect(rec.related).toEqual([{ type: '외부인', name: '김' }]);
  });
  it.each([
    [{ summary: ' ' }, '내용을 입력하세요'],
    [{ actorNameOther: '' }, '주체 이름을 입력하세요'],
    [{ storeType: '기타', storeOther: ' ' }, '보관형태 상세(기타)를 입력하세요'],
    [{ place: '기타', placeOther: '' }, '장소 상세(기타)를 입력하세요'],
  ])('%j gives %s', (over, msg) => {
    expect(buildRecordFromDraft(input(over), () => 'R')).toBe(msg);
  });
});

describe('composer form', () => {
  it('a fresh draft reads 필수: 내용 · 주체 with the save button disabled', () => {
    const d = newRecordDraft();
    expect(draftReadiness(d, { labelDefault: '학생' }).missing).toEqual(['내용', '주체']);
    const html = buildComposerForm(d, {});
    expect(html).toContain('필수: 내용 · 주체');
    expect(html).toMatch(/id="btnSaveRecord"[^>]* disabled aria-disabled="true"/);
  });
  it('a ready draft reads 필수 입력 완료; markup in fields stays text', () => {
    const d = ready({ summary: '<img src=x onerror=alert(1)>', placeText: '기타', placeOther: '"><script>' });
    const html = buildComposerForm(d, { recRelatedOpen: true });
    expect(html).toContain('필수 입력 완료');
    expect(html).not.toContain('<img');
    expect(html).not.toContain('<script>');
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain('placeholder="장소 상세(기타)"');
    expect(html).toMatch(/<details id="recordRelatedDetails" class="metaMore" open>/);
  });
});

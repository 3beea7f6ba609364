import { describe, expect, it } from 'vitest';
import {
  ACTOR_TYPE_CHOICES, PARENT_NAMES, PLACES, STORE_TYPES, STUDENT_NAMES, actorTypeLabel, applyIntakePreset,
  canonicalActorType, inTimeRange, matchesQuery, namePicker, partyLabel, partyTitle, placeLabel,
  queryWords, sameParty, selectOptions, storeLabel, typeLabel, uniqueList,
} from '../../src/core/vocab.js';

const optionValues = (html) => [...html.matchAll(/<option value="([^"]*)"/g)].map((m) => m[1]);
const selectedValue = (html) => /<option value="([^"]*)"[^>]* selected/.exec(html)?.[1];

describe('word lists', () => {
  it('have the fixed sizes and orders', () => {
    expect(STORE_TYPES).toHaveLength(24);
    expect(PLACES).toHaveLength(14);
    expect(STUDENT_NAMES[0]).toBe('학생1');
    expect(STUDENT_NAMES).toHaveLength(40);
    expect(PARENT_NAMES.slice(0, 2)).toEqual(['1번 모', '1번 부']);
    expect(PARENT_NAMES.at(-1)).toBe('40번 부');
    expect(PARENT_NAMES).toHaveLength(80);
  });
});

describe('label rules', () => {
  it.each([
    ['외부인', '직접입력', '직접입력', '외부인'],
    ['기타', '직접입력', '직접입력', '외부인'],
    ['', '직접입력', '', '외부인'],
    ['기타/외부인', '기타/외부인', '직접입력', '외부인'],
    [' 학생 ', '학생', '학생', '학생'],
    ['직접입력', '직접입력', '직접입력', '외부인'],
    ['교장님', '교장님', '교장님', '외부인'],
  ])('%j: actorTypeLabel %j, typeLabel %j, canonical %j', (input, label, tl, canon) => {
    expect(actorTypeLabel(input)).toBe(label);
    expect(typeLabel(input)).toBe(tl);
    expect(canonicalActorType(input)).toBe(canon);
  });
});

describe('selects and pickers', () => {
  it('actor-type select shows a stored 외부인 or 기타/외부인 as 직접입력', () => {
    for (const cur of ['외부인', '기타/외부인']) {
      const html = selectOptions(ACTOR_TYPE_CHOICES, cur);
      expect(optionValues(html)).toEqual(ACTOR_TYPE_CHOICES);
      expect(selectedValue(html)).toBe('직접입력');
    }
  });
  it('an unlisted place comes first and selected; 기타 stays 기타', () => {
    const html = selectOptions(PLACES, '연구실');
    expect(optionValues(html)[0]).toBe('연구실');
    expect(selectedValue(html)).toBe('연구실');
    expect(optionValues(html)).toHaveLength(15);
    expect(selectedValue(selectOptions(PLACES, '기타'))).toBe('기타');
  });
  it('parent picker: placeholder, unlisted current name first, escaped', () => {
    const html = namePicker('학부모', '<b>이모</b>', 'draft-record', 'actorNameOther', 'x');
    expect(html.startsWith('<select')).toBe(true);
    const values = optionValues(html);
    expect(values[0]).toBe('');
    expect(values[1]).toBe('&lt;b&gt;이모&lt;/b&gt;');
    expect(values[2]).toBe('1번 모');
    expect(values.at(-1)).toBe('40번 부');
    expect(html).toContain('학부모 선택');
    expect(html).not.toContain('<b>');
  });
  it('placeholder option is selected while no name is picked', () => {
    const html = namePicker('학생', '', 'a', 'f', 'x');
    expect(html).toMatch(/<option value="" disabled selected>학생 선택<\/option>/);
  });
  it('other types get a text field with escaped value', () => {
    const html = namePicker('직접입력', '"김"&<x>', 'draft-record', 'actorNameOther', '이름');
    expect(html).toMatch(/^<input type="text"/);
    expect(html).toContain('value="&quot;김&quot;&amp;&lt;x&gt;"');
    expect(html).toContain('data-field="actorNameOther"');
    expect(namePicker('동료교사', '', 'a', 'f', 'p')).toMatch(/^<input/);
  });
});

describe('label and matching helpers', () => {
  it('placeLabel and storeLabel', () => {
    expect(placeLabel('기타', '  과학실 ')).toBe('기타:과학실');
    expect(placeLabel('기타', '   ')).toBe('기타');
    expect(placeLabel('교실', 'ignored')).toBe('교실');
    expect(storeLabel('기타', 'USB')).toBe('기타:USB');
  });
  it('party labels', () => {
    expect(partyTitle({ type: '학생', name: '학생1' })).toBe('학생 학생1');
    expect(partyTitle({ type: '외부인', name: '김OO' })).toBe('직접입력 김OO');
    expect(partyTitle({ type: '학부모' })).toBe('학부모 기타');
    expect(partyLabel({ name: '교장' })).toBe('직접입력 · 교장');
    expect(partyLabel({ type: '관리자', name: '교감' })).toBe('관리자 · 교감');
  });
  it('queryWords drops punctuation, blanks and one-letter words', () => {
    expect(queryWords('복도 언쟁,  고성!!! a')).toEqual(['복도', '언쟁', '고성']);
    expect(queryWords('급식실,언쟁!! x')).toEqual(['급식실', '언쟁']);
  });
  it('matchesQuery, uniqueList, sameParty, inTimeRange', () => {
    expect(matchesQuery('Hello 학생', '  hello ')).toBe(true);
    expect(matchesQuery('abc', '')).toBe(true);
    expect(matchesQuery('abc', 'x')).toBe(false);
    expect(uniqueList(['b', 'a', 'b'])).toEqual(['b', 'a']);
    expect(sameParty({ type: '학생 ', name: ' 김' }, { type: '학생', name: '김' })).toBe(true);
    expect(sameParty({ type: '학생' }, { type: '학생', name: '' })).toBe(true);
    expect(inTimeRange('', '', '')).toBe(false);
    expect(inTimeRange('2026-02', '2026-01', '')).toBe(true);
    expect(inTimeRange('2026-02', '', '2026-01')).toBe(false);
  });
});

describe('intake presets', () => {
  it.each([
    ['상담', { storeType: '방문상담', place: '교무실', storeOther: '' }, { place: '기타' }],
    ['관찰', { storeType: '기타', place: '복도', storeOther: '현장관찰' }, { place: '교무실' }],
    ['관찰', { storeType: '기타', place: '교실', storeOther: 'x' }, { place: '교실', storeOther: 'x' }],
    ['비정형', { storeType: '업무메신저', place: '기타', storeOther: '' }, { place: '기타' }],
    ['규정', { storeType: '문서', place: '교실', storeOther: '' }, {}],
    ['모름', { storeType: '전화', place: '교실', storeOther: '' }, {}],
  ])('%s', (channel, want, start) => {
    const d = { intake: '', storeType: '전화', place: '교실', storeOther: '', ...start };
    applyIntakePreset(d, channel);
    expect(d.intake).toBe(channel);
    expect({ storeType: d.storeType, place: d.place, storeOther: d.storeOther }).toEqual(want);
  });
});

// Word lists of the page, the label rules between selects and stored values,
// the select and name-picker builders, and the small party/place helpers.

import { escapeHtml, textOr } from './util.js';

export const ACTOR_TYPE_CHOICES = Object.freeze(['학생', '학부모', '직접입력', '관리자', '동료교사']);
const ACTOR_TYPES = Object.freeze(['관리자', '학부모', '학생', '동료교사', '외부인', '기타']);
export const FREE_ENTRY_LABEL = '직접입력';
export const LEVELS = Object.freeze(['LV1', 'LV2', 'LV3', 'LV4', 'LV5']);
export const STORE_TYPES = Object.freeze([
  '녹취록', '통화녹취', '음성녹음', '문서', '공문', '가정통신문', '회의록', '상담록', '상담일지', '지도일지',
  '교무수첩', '업무일지', '학급일지', '전화', '문자', '업무메신저', '이메일', '사진', '영상', 'CCTV',
  '진술서', '방문상담', '공식채널', '기타',
]);
export const PLACES = Object.freeze([
  '교실', '복도', '급식실', '보건실', '교외', '교무실', '운동장', '상담실', '체육관', '도서관', '행정실',
  '생활지도실', '온라인', '기타',
]);
export const STUDENT_NAMES = Object.freeze(Array.from({ length: 40 }, (_, i) => `학생${i + 1}`));
export const PARENT_NAMES = Object.freeze(
  Array.from({ length: 40 }, (_, i) => [`${i + 1}번 모`, `${i + 1}번 부`]).flat(),
);
const ADMIN_ROLES = Object.freeze(['교장', '교감', '교무부장', '학년부장']);
export const OTHER_CHOICE = '__OTHER__';

const trim = (v) => textOr(v).trim();

// Channel presets of the composer.
const INTAKE_PRESETS = Object.freeze({
  상담: (d) => {
    d.storeType = '방문상담';
    if (d.place === '기타') d.place = '교무실';
  },
  관찰: (d) => {
    d.storeType = '기타';
    if (!trim(d.storeOther)) d.storeOther = '현장관찰';
    if (d.place === '교무실') d.place = '복도';
  },
  비정형: (d) => {
    d.storeType = '업무메신저';
  },
  규정: (d) => {
    d.storeType = '문서';
  },
});

// Applies a channel's preset to a draft; an unknown channel changes only `intake`.
export function applyIntakePreset(draft, channel) {
  draft.intake = channel;
  const preset = Object.prototype.hasOwnProperty.call(INTAKE_PRESETS, channel) ? INTAKE_PRESETS[channel] : null;
  if (preset) preset(draft);
  return draft;
}

// --- label rules ------------------------------------------------------------------

export function actorTypeLabel(type) {
  const t = trim(type);
  return t === '외부인' || t === '기타' || t === '' ? FREE_ENTRY_LABEL : t;
}

export function typeLabel(text) {
  const t = trim(text);
  return t === '기타/외부인' || t === '외부인' || t === '기타' ? FREE_ENTRY_LABEL : t;
}

export function canonicalActorType(label) {
  const t = typeLabel(label);
  if (t === '' || t === FREE_ENTRY_LABEL) return '외부인';
  return ACTOR_TYPES.includes(t) ? t : '외부인';
}

// Stored place / storage form of a chosen label.
export function placeOfLabel(label) {
  return PLACES.includes(label) ? label : '기타';
}

export function storeTypeOfLabel(label) {
  return STORE_TYPES.includes(label) ? label : '기타';
}

// --- option builders ----------------------------------------------------------------

export function optionMarkup(value, label, current) {
  const selected = textOr(value) === textOr(current) ? ' selected' : '';
  return `<option value="${escapeHtml(value)}"${selected}>${escapeHtml(label)}</option>`;
}

export function selectOptions(list, current) {
  const actorSelect = list === ACTOR_TYPE_CHOICES;
  const pass = actorSelect ? typeLabel : textOr;
  const cur = pass(current);
  const values = list.map((v) => pass(v));
  let out = '';
  if (!values.includes(cur)) out += optionMarkup(cur, cur, cur);
  for (const v of values) out += optionMarkup(v, v, cur);
  return out;
}

function namePickerOptions(names, current, placeholder) {
  const cur = textOr(current);
  let out = `<option value="" disabled${cur === '' ? ' selected' : ''}>${escapeHtml(placeholder)}</option>`;
  const list = uniqueList(names.map((v) => textOr(v)));
  if (cur !== '' && !list.includes(cur)) out += optionMarkup(cur, cur, cur);
  for (const n of list) out += optionMarkup(n, n, cur);
  return out;
}

const PICKER_LISTS = {
  학생: [STUDENT_NAMES, '학생 선택'],
  학부모: [PARENT_NAMES, '학부모 선택'],
  관리자: [ADMIN_ROLES, '관리자 선택'],
};

// A select of the school's names for pupils, parents and staff; a text field
// for every other type label. `extra` is appended to the element's attributes.
export function namePicker(label, current, action, field, placeholder, extra = '') {
  const data = `data-action="${escapeHtml(action)}" data-field="${escapeHtml(field)}"${extra ? ' ' + extra : ''}`;
  const key = trim(label);
  if (Object.prototype.hasOwnProperty.call(PICKER_LISTS, key)) {
    const [names, ph] = PICKER_LISTS[key];
    return `<select class="namePicker" ${data}>${namePickerOptions(names, current, ph)}</select>`;
  }
  return `<input type="text" class="namePicker" value="${escapeHtml(current)}" placeholder="${escapeHtml(placeholder)}" ${data} />`;
}

// --- labels and matching ----------------------------------------------------------------

export function matchesQuery(text, query) {
  const q = trim(query).toLowerCase();
  if (!q) return true;
  return textOr(text).toLowerCase().includes(q);
}

export function uniqueList(values) {
  return [...new Set(values)];
}

export function sameParty(a, b) {
  const pa = a || {};
  const pb = b || {};
  return trim(pa.type) === trim(pb.type) && trim(pa.name) === trim(pb.name);
}

export function queryWords(text) {
  return textOr(text)
    .toLowerCase()
    .replace(/[\p{P}\p{S}]+/gu, ' ')
    .replace(/\s+/gu, ' ')
    .trim()
    .split(' ')
    .filter((w) => w.length >= 2);
}

export function inTimeRange(ts, from, to) {
  const t = textOr(ts);
  if (!t) return false;
  const f = textOr(from);
  const e = textOr(to);
  if (f && t < f) return false;
  if (e && t > e) return false;
  return true;
}

function withDetail(value, detail) {
  const v = textOr(value);
  if (v !== '기타') return v;
  const d = trim(detail);
  return d ? `기타:${d}` : '기타';
}

export function placeLabel(place, detail) {
  return withDetail(place, detail);
}

export function storeLabel(storeType, detail) {
  return withDetail(storeType, detail);
}

export function partyLabel(party) {
  const p = party || {};
  const type = p.type === null || p.type === undefined ? '외부인' : p.type;
  const name = p.name === null || p.name === undefined || p.name === '' ? '기타' : p.name;
  return `${actorTypeLabel(type)} · ${name}`;
}

const TITLED_TYPES = ['학생', '학부모', '관리자', '동료교사'];

export function partyTitle(party) {
  const p = party || {};
  const type = textOr(p.type);
  const name = p.name === null || p.name === undefined || p.name === '' ? '기타' : textOr(p.name);
  return `${TITLED_TYPES.includes(type) ? type : FREE_ENTRY_LABEL} ${name}`;
}

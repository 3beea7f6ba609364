// The PaperPayload that export_case_pdf lays out, built from a case and its
// records, and the file name the save dialog proposes.

import {
  characters, formatDateTime, textOr, trimmedText, truncateText, utf8Length,
} from '../core/util.js';
import { partyLabel, partyTitle, placeLabel } from '../core/vocab.js';
import { sealMetaLookup } from './sealmeta.js';
import { groupByLocalDate, reportRecords, shortId } from './dedupe.js';
import { inclusionBasis, inclusionReasonText, reportRanks, storedScore } from './inclusion.js';

// Every text member must reach the native side as a text.
const when = (value) => textOr(formatDateTime(value));
const list = (value) => (Array.isArray(value) ? value : []);
const byTs = (a, b) => {
  const ta = textOr(a && a.ts);
  const tb = textOr(b && b.ts);
  return ta < tb ? -1 : ta > tb ? 1 : 0;
};

export function hasPeriod(caseItem) {
  return Boolean(trimmedText(caseItem.timeFrom) || trimmedText(caseItem.timeTo));
}

export function isSnapshotCase(caseItem) {
  return Array.isArray(caseItem.recordIds) && caseItem.recordIds.length > 0;
}

function overviewLines(c) {
  const side = (t) => (trimmedText(t) ? when(t) : '-');
  const period = hasPeriod(c) ? `${side(c.timeFrom)} ~ ${side(c.timeTo)}` : '-';
  const parties = list(c.actors).map(partyLabel).join(', ') || '-';
  return [
    `기간: ${period}`,
    `당사자(Actor): ${parties}`,
    `방어 필요 상황 요약: ${trimmedText(c.query) || '-'}`,
    isSnapshotCase(c)
      ? '기록 포함 기준: 스냅샷(recordIds)에 명시된 기록'
      : '기록 포함 기준: 자동 매칭(당사자/관련자/기간/키워드) + 점수(랭킹) 기반',
  ];
}

function advisorLine(a) {
  const g = a && typeof a === 'object' ? a : {};
  const level = (trimmedText(g.level) || 'info').toUpperCase();
  const firstLine = textOr(g.body).split(/\r\n|\r|\n/).map((l) => l.trim()).find(Boolean);
  return `[${level}] ${trimmedText(g.title)}${firstLine ? ` — ${firstLine}` : ''}`;
}

function factLine(record) {
  return `${partyTitle(record.actor)}(${placeLabel(record.place, record.placeOther)}): `
    + `${truncateText(record.summary, 120)} [${shortId(record.id)}]`;
}

function recordRow(record, basis, sealMeta) {
  const meta = sealMeta(record);
  const vr = meta.vr;
  return {
    when: when(vr.ts),
    kind: 'record',
    lv: textOr(vr.lv),
    actor: partyTitle(vr.actor),
    place: placeLabel(vr.place, vr.placeOther),
    summary: trimmedText(vr.summary),
    id: textOr(vr.id),
    reason: inclusionReasonText(basis),
    originalSealedAt: meta.originalSealedAt ? when(meta.originalSealedAt) : '',
    lastSealedAt: meta.lastSealedAt ? when(meta.lastSealedAt) : '',
    revisionCount: Math.max(0, Math.trunc(Number(meta.revisionCount) || 0)),
    integrityHash: textOr(meta.integrityHash),
    revisionTrail: meta.revisionTrail.map((line) => textOr(line)),
  };
}

export function stepSummary(step) {
  const text = trimmedText(step.text);
  if (text) return text;
  return [trimmedText(step.name), trimmedText(step.note)].filter(Boolean).join(' — ') || '-';
}

function stepRow(step) {
  return {
    when: when(step.ts),
    kind: 'step',
    lv: textOr(step.lv),
    actor: trimmedText(step.owner) ? textOr(step.owner) : '-',
    place: trimmedText(step.place) ? textOr(step.place) : '-',
    summary: stepSummary(step),
    id: textOr(step.id),
  };
}

export function buildPaperPayload(caseItem, caseRecordList, time, hash) {
  const c = caseItem && typeof caseItem === 'object' ? caseItem : {};
  const records = reportRecords(list(caseRecordList).filter((r) => r && typeof r === 'object'));
  const ranks = reportRanks(records, c.scoreByRecordId);
  const snapshot = isSnapshotCase(c);
  const facts = groupByLocalDate(records)
    .map((g) => `${g.key} — ${g.records.slice(0, 6).map(factLine).join(' / ')}`);
  const sealMeta = sealMetaLookup();
  const rows = records.map((r) => recordRow(r, inclusionBasis(
    r, c, storedScore(c.scoreByRecordId, r.id), ranks.rankOf(r.id), ranks.total, snapshot,
  ), sealMeta));
  const steps = list(c.steps).filter((s) => s && typeof s === 'object').slice().sort(byTs);
  return {
    title: `${textOr(c.title)} — 상황 경위 및 기록 정리서`,
    caseId: textOr(c.id),
    generatedAt: when(time),
    hashSha256: textOr(hash),
    overviewLines: overviewLines(c),
    advisors: list(c.advisors).slice(0, 5).map(advisorLine),
    facts,
    records: [...rows, ...steps.map(stepRow)],
  };
}

// Characters that no file name holds or that change the folder become blanks.
const UNSAFE_NAME = /[/\\:*?"<>|\p{Cc}]/gu;

const NAME_SUFFIX = '__사건보고서.pdf';
// The longest file name the usual file systems take, in bytes.
const NAME_BYTES = 255;

// A long title is cut by whole characters so that the name with its suffix
// fits NAME_BYTES in UTF-8.
export function proposedFileName(title) {
  const name = `${textOr(title).replace(UNSAFE_NAME, ' ')}${NAME_SUFFIX}`.replace(/\s+/g, ' ').trim();
  if (utf8Length(name) <= NAME_BYTES) return name;
  const chars = characters(name.slice(0, name.length - NAME_SUFFIX.length));
  let bytes = utf8Length(chars.join(''));
  const room = NAME_BYTES - utf8Length(NAME_SUFFIX);
  while (chars.length && bytes > room) bytes -= utf8Length(chars.pop());
  return chars.join('').trimEnd() + NAME_SUFFIX;
}

// Browser support for the case report: hearthlog-bridge with a save folder of
// its own, a stored state with cases, and the poppler checks of a saved PDF.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ready, seedState, startBridge } from './records_harness.mjs';

// The bridge answers the save dialog with the proposed name inside `saves`.
export async function startSavingBridge() {
  const saves = mkdtempSync(join(tmpdir(), 'hl-report-saves-'));
  const bridge = await startBridge({ saveDir: saves });
  return {
    url: bridge.url,
    saves,
    async stop() {
      await bridge.stop();
      rmSync(saves, { recursive: true, force: true });
    },
  };
}

const pad = (n) => String(n).padStart(2, '0');

// `count` records of one party over `days` days, some pairs within a minute
// that differ only in punctuation (merged in the report).
export function caseState({ count = 6, title = '3/18 복도 언쟁', id = 'CASE_report', extraCases = [] } = {}) {
  const records = [];
  for (let i = 0; i < count; i += 1) {
    const day = 1 + (i % 28);
    const hour = i % 24;
    records.push({
      id: `REC_${String(i).padStart(6, '0')}_report`,
      ts: `2026-03-${pad(day)}T${pad(hour)}:${pad(i % 60)}:00.000Z`,
      storeType: '전화', storeOther: '', lv: `LV${1 + (i % 5)}`, actor: { type: '학부모', name: '김민원' }, related: [],
      place: i % 3 ? '교실' : '복도', placeOther: '', summary: `기록 ${i}: 학부모가 전화로 담임 교체를 요구함`,
    });
  }
  const theCase = {
    id, title, actors: [{ type: '학부모', name: '김민원' }], onlyMainActor: false, sensFilter: 'any', status: '진행중',
    createdAt: '2026-03-01T00:00:00.000Z', query: '전화 요구', timeFrom: '', timeTo: '',
    recordIds: records.map((r) => r.id),
    scoreByRecordId: Object.fromEntries(records.map((r, i) => [r.id, 1 - i / (count + 1)])),
    steps: [{ id: 'STEP_report', ts: '2026-03-20T06:00:00.000Z', name: '교감 보고', note: '구두 보고', text: '', place: '', owner: '', lv: '' }],
    advisors: [
      { id: 'ADV_a', ts: '2026-03-20T06:00:00.000Z', title: '통화 기록 보존', body: '통화 내용을 남겨요.\n둘째 줄', level: 'warn', tags: ['기록'], state: 'active' },
      { id: 'ADV_b', ts: '2026-03-20T06:00:00.000Z', title: '숨긴 가이드 제목', body: '', level: 'info', tags: [], state: 'dismissed' },
    ],
  };
  const cases = { [id]: theCase };
  for (const c of extraCases) cases[c.id] = { ...theCase, recordIds: [], scoreByRecordId: {}, steps: [], advisors: [], ...c };
  return { v: 10, tab: 'records', selectedCaseId: null, records, cases };
}

export async function storeState(page, url, state) {
  await seedState(page, url, state);
  await page.goto(url);
  await page.waitForSelector('.homeFeedCard');
  await ready(page);
}

export function pdfText(file) {
  return execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
}

// Fonts that pdffonts lists, each with its "emb" column.
export function pdfFonts(file) {
  const lines = execFileSync('pdffonts', [file], { encoding: 'utf8' }).trim().split('\n').slice(2);
  return lines.map((line) => {
    const cols = line.trim().split(/\s+/);
    return { name: cols[0], embedded: cols[cols.length - 5] === 'yes' };
  });
}

export const flat = (text) => text.replace(/\s+/g, '');

import { beforeEach, describe, expect, it } from 'vitest';

process.env.TZ = 'Asia/Seoul';

const calls = [];
let answers = {};
globalThis.window = {
  __HEARTHLOG_HOST__: true,
  __HEARTHLOG_IPC__: {
    invoke: async (cmd, args) => {
      calls.push({ cmd, args });
      const answer = answers[cmd];
      if (answer instanceof Error || (answer && answer.reject)) throw answer.reject ?? answer;
      return typeof answer === 'function' ? answer(args) : answer;
    },
  },
};

const { isPrinting, printPaper, PDF_REHASHED_NOTICE } = await import('../../src/report/export.js');
const { keepPreviewHash, reportCover } = await import('../../src/report/hash.js');
const { paperDialogMarkup } = await import('../../src/report/preview.js');
const { caseRecords } = await import('../../src/core/cases.js');
const { makeUpdate } = await import('../../src/shell/update.js');

const deps = { caseRecords };

const rec = (id, ts, summary) => ({
  id, ts, summary, actor: { type: '학부모', name: '김민원' }, related: [], place: '교실', placeOther: '', lv: 'LV2', storeType: '전화',
});

// `kept`: the preview's hash was taken from the case as the harness makes it
// (else it covers something else, as after a change).
function harness({ kept = true, hash = 'a'.repeat(64) } = {}) {
  const state = {
    records: [rec('R1', '2026-03-18T01:00:00.000Z', '첫 기록')],
    cases: {
      C1: { id: 'C1', title: '3/18  복도 언쟁', actors: [], steps: [], advisors: [], recordIds: ['R1', 'R2'], createdAt: '2026-03-01T00:00:00.000Z' },
    },
  };
  const toasts = [];
  const logs = [];
  const renders = [];
  const ui = { paperCaseId: 'C1', paperHash: hash };
  keepPreviewHash('C1', hash, kept ? reportCover(state.cases.C1, caseRecords(state.records, state.cases.C1)) : '{}');
  const ctx = {
    ui,
    getState: () => state,
    notify: (t) => toasts.push(t),
    logLine: (...v) => logs.push(v.join(' ')),
    render: () => renders.push(ui.paperHash),
  };
  ctx.update = makeUpdate(ctx);
  return { state, toasts, logs, renders, ui, ctx };
}

beforeEach(() => {
  calls.length = 0;
  answers = {};
});

describe('print-paper', () => {
  it('a second press while a save runs saves nothing more, and the button shows busy', async () => {
    const h = harness();
    let answer;
    answers['dialog|save'] = () => new Promise((r) => { answer = r; });
    answers.export_case_pdf = (args) => args.args.fileName;
    const first = printPaper(h.ctx, deps);
    expect(isPrinting()).toBe(true);
    expect(paperDialogMarkup('')).not.toContain('disabled');
    expect(paperDialogMarkup('', { busy: isPrinting() })).toContain('data-action="print-paper" disabled aria-busy="true"');
    await printPaper(h.ctx, deps);
    await printPaper(h.ctx, deps);
    answer('/tmp/a.pdf');
    await first;
    expect(calls.map((c) => c.cmd)).toEqual(['dialog|save', 'export_case_pdf']);
    expect(h.toasts).toEqual(['PDF 저장 완료']);
    expect(isPrinting()).toBe(false);
    // Pressed again afterwards, it saves again.
    answers['dialog|save'] = '/tmp/b.pdf';
    await printPaper(h.ctx, deps);
    expect(calls.filter((c) => c.cmd === 'export_case_pdf')).toHaveLength(2);
  });

  it('proposes a safe name with the PDF filter; cancelling writes nothing', async () => {
    const h = harness();
    answers['dialog|save'] = null;
    await printPaper(h.ctx, deps);
    expect(calls).toEqual([{
      cmd: 'dialog|save',
      args: { options: { defaultPath: '3 18 복도 언쟁__사건보고서.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] } },
    }]);
    expect(h.toasts).toEqual(['저장 취소됨']);
    expect(h.ui.paperHash).toBe('a'.repeat(64));
  });

  it('sends the hash the preview shows while nothing it covers changed, and hashes again (shown first) when something did', async () => {
    const h = harness();
    answers['dialog|save'] = '/saves/out.pdf';
    answers.export_case_pdf = '/saves/out.pdf';
    const exported = () => calls.filter((c) => c.cmd === 'export_case_pdf').map((c) => c.args.args.paper.hashSha256);
    // Twice without a change: the preview's hash, no drawing, the plain notice.
    await printPaper(h.ctx, deps);
    await printPaper(h.ctx, deps);
    expect(exported()).toEqual(['a'.repeat(64), 'a'.repeat(64)]);
    expect(h.renders).toEqual([]);
    expect(h.toasts).toEqual(['PDF 저장 완료', 'PDF 저장 완료']);
    expect(h.logs).toEqual(['paper pdf exported /saves/out.pdf preview hash', 'paper pdf exported /saves/out.pdf preview hash']);

    // A record joins the case while the save dialog is open: a new hash,
    // shown before the PDF is written, and the notice says so.
    answers['dialog|save'] = () => {
      h.state.records.push(rec('R2', '2026-03-18T02:00:00.000Z', '나중 기록'));
      return '/saves/out.pdf';
    };
    answers.export_case_pdf = () => {
      expect(h.renders).toHaveLength(1);
      return '/saves/out.pdf';
    };
    await printPaper(h.ctx, deps);
    const [, , third] = exported();
    expect(third).toMatch(/^[0-9a-f]{64}$/);
    expect(third).not.toBe('a'.repeat(64));
    expect(calls.at(-1).args.args.paper.records.map((r) => r.id)).toEqual(['R1', 'R2']);
    expect(h.ui.paperHash).toBe(third);
    expect(h.renders).toEqual([third]);
    expect(h.toasts.at(-1)).toBe(PDF_REHASHED_NOTICE);
    expect(h.logs.at(-1)).toBe('paper pdf exported /saves/out.pdf rehashed');

    // The new hash is the preview's now: saved again, it stays.
    answers['dialog|save'] = '/saves/out.pdf';
    answers.export_case_pdf = '/saves/out.pdf';
    await printPaper(h.ctx, deps);
    expect(exported().at(-1)).toBe(third);
    expect(h.toasts.at(-1)).toBe('PDF 저장 완료');

    // A change of the case itself (its title) counts too.
    h.state.cases.C1.title = '바뀐 제목';
    await printPaper(h.ctx, deps);
    expect(exported().at(-1)).not.toBe(third);
    expect(h.toasts.at(-1)).toBe(PDF_REHASHED_NOTICE);
  });

  it.each([
    ['a rejection text', { reject: 'pdf render failed: Could not create file /ro/x.pdf' }, 'PDF 저장 실패: pdf render failed: Could not create file /ro/x.pdf'],
    ['an error with a message', new Error('cannot create temp font dir: denied'), 'PDF 저장 실패: cannot create temp font dir: denied'],
  ])('a native failure shows %s and keeps the preview open', async (_name, failure, notice) => {
    const h = harness();
    answers['dialog|save'] = '/ro/x.pdf';
    answers.export_case_pdf = failure;
    const errors = [];
    const saved = console.error;
    console.error = (e) => errors.push(e);
    try {
      await printPaper(h.ctx, deps);
    } finally {
      console.error = saved;
    }
    expect(h.toasts).toEqual([notice]);
    expect(errors).toHaveLength(1);
    expect(h.ui.paperCaseId).toBe('C1');
  });

  it('a failing save dialog, or no case under paperCaseId', async () => {
    const h = harness();
    answers['dialog|save'] = { reject: 'Command dialog|save not allowed by ACL' };
    const saved = console.error;
    console.error = () => {};
    try {
      await printPaper(h.ctx, deps);
    } finally {
      console.error = saved;
    }
    expect(h.toasts).toEqual(['PDF 저장 실패: Command dialog|save not allowed by ACL']);
    const gone = harness();
    gone.ui.paperCaseId = 'nope';
    await printPaper(gone.ctx, deps);
    gone.ui.paperCaseId = null;
    await printPaper(gone.ctx, deps);
    expect(gone.toasts).toEqual([]);
    expect(calls.filter((c) => c.cmd === 'dialog|save')).toHaveLength(1);
  });

  it('a hash that failed at the opening sends an empty hash; one that fails on a change too, and the preview shows none', async () => {
    const failed = harness({ hash: null });
    answers['dialog|save'] = '/saves/a.pdf';
    answers.export_case_pdf = '/saves/a.pdf';
    await printPaper(failed.ctx, deps);
    expect(calls.find((c) => c.cmd === 'export_case_pdf').args.args.paper.hashSha256).toBe('');
    expect(failed.toasts).toEqual(['PDF 저장 완료']);

    calls.length = 0;
    const h = harness({ kept: false });
    const saved = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
    Object.defineProperty(globalThis, 'crypto', { value: undefined, configurable: true });
    try {
      await printPaper(h.ctx, deps);
    } finally {
      Object.defineProperty(globalThis, 'crypto', saved);
    }
    expect(calls.find((c) => c.cmd === 'export_case_pdf').args.args.paper.hashSha256).toBe('');
    expect(h.ui.paperHash).toBeNull();
    expect(h.toasts).toEqual([PDF_REHASHED_NOTICE]);
  });

  it('the PDF holds the case and records as they stood when the hash was taken, whatever is edited meanwhile', async () => {
    const h = harness({ kept: false });
    answers['dialog|save'] = '/saves/b.pdf';
    answers.export_case_pdf = '/saves/b.pdf';
    const saved = Object.getOwnPropertyDescriptor(globalThis, 'crypto');
    const real = globalThis.crypto;
    const digest = real.subtle.digest.bind(real.subtle);
    const subtle = {
      digest: async (...args) => {
        // Edited in place while the hash is taken.
        h.state.records[0].summary = '바뀐 기록';
        h.state.cases.C1.title = '바뀐 사건';
        return digest(...args);
      },
    };
    Object.defineProperty(globalThis, 'crypto', { value: { subtle }, configurable: true });
    try {
      await printPaper(h.ctx, deps);
    } finally {
      Object.defineProperty(globalThis, 'crypto', saved);
    }
    const paper = calls.find((c) => c.cmd === 'export_case_pdf').args.args.paper;
    expect(paper.title).toBe('3/18  복도 언쟁 — 상황 경위 및 기록 정리서');
    expect(JSON.stringify(paper)).toContain('첫 기록');
    expect(JSON.stringify(paper)).not.toContain('바뀐');
    expect(h.toasts).toEqual([PDF_REHASHED_NOTICE]);
  });
});

// The whole page started as inside the desktop host (a happy-dom window with a
// bridge double), with one signed record stored and a verifier that answers
// only when the test lets it: start-up stays busy until then.
import { createHash } from 'node:crypto';

const sha = (text) => createHash('sha256').update(Buffer.from(text, 'utf8')).digest('hex');
const DEVICE = { algorithm: 'host-ed25519-v1', signerFingerprint: 'fp-device', signerPublicKey: 'pk-device' };

export const flush = async (turns = 5) => {
  for (let i = 0; i < turns; i += 1) await new Promise((r) => setTimeout(r, 0));
};

export async function startSlowPage() {
  const calls = [];
  let answerVerifier;
  const verifierAnswered = new Promise((r) => { answerVerifier = r; });
  window.__HEARTHLOG_HOST__ = true;
  window.__HEARTHLOG_IPC__ = {
    invoke: async (cmd, { args } = {}) => {
      calls.push(cmd);
      if (cmd === 'get_device_signer_info') return DEVICE;
      if (cmd === 'sign_integrity_payload') return { ...DEVICE, payloadSha256: sha(args.payload), signature: `SIG(${sha(args.payload).slice(0, 8)})` };
      if (cmd === 'verify_integrity_payload') {
        await verifierAnswered;
        return { valid: true, code: 'ok', message: 'ok', signerFingerprint: args.signerFingerprint };
      }
      if (cmd === 'check_and_update') return '최신 버전';
      throw new Error(`unexpected command ${cmd}`);
    },
  };
  localStorage.clear();
  const { createSealedRecord } = await import('../../src/core/seal.js');
  const stored = await createSealedRecord({
    id: 'REC_stored', ts: '2026-03-02T01:00:00.000Z', storeType: '문서', lv: 'LV2',
    actor: { type: '학부모', name: '김민원' }, related: [], place: '교실', summary: '전화로 항의함',
  });
  const storedText = JSON.stringify({ v: 10, tab: 'cases', selectedCaseId: null, records: [stored], cases: {} });
  localStorage.setItem('hearthlog_state_v1', storedText);
  calls.length = 0;

  document.body.innerHTML = '<div id="app"></div>';
  await import('../../src/main.js');
  const notices = await import('../../src/shell/notices.js');
  await flush();
  const $ = (sel) => document.querySelector(sel);
  const click = (sel) => $(sel).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  const type = (sel, value, kind = 'input') => {
    const el = $(sel);
    el.value = value;
    el.dispatchEvent(new Event(kind, { bubbles: true }));
  };
  // Opens the composer and writes a record that can be sealed.
  const draftRecord = (summary) => {
    click('[data-action="open-record-composer"]');
    type('#recordSummary', summary);
    type('#recordActorRow select.namePicker', '학생3', 'change');
  };
  return {
    calls,
    storedText,
    $,
    click,
    type,
    draftRecord,
    answerVerifier: () => answerVerifier(),
    loaded: () => notices.logEntries().some((l) => / state loaded$/.test(l)),
    toastText: () => ($('#toast.show') ? $('#toast .toastMsg').textContent : null),
    stored: () => localStorage.getItem('hearthlog_state_v1'),
  };
}

// One damaged stored value, after saves that each finished: every record whose
// seal was announced loads once, the notice is true, and the next save removes
// none of them. A wipe stays a wipe whatever single value is damaged after it.
import { describe, expect, test } from 'vitest';
import { MemoryStorage, loadPage, openPageDb, pageDbTexts, useFreshIndexedDb } from './support.js';

const R = 'hearthlog_record_v1:';
const C = 'hearthlog_case_v1:';
const PAGE = 'hearthlog_page_v1:';
const SLOTS = ['hearthlog_layout_v1', 'hearthlog_layout_v1_b'];
const RECOVERY = 'hearthlog_state_recovery_v1';
const UNFINISHED = '지난번 저장이 끝나지 않았어요';

const factory = useFreshIndexedDb();
const dbValues = () => pageDbTexts(factory());

async function changeDb(put, remove = []) {
  const db = await openPageDb(factory());
  await new Promise((resolve) => {
    const tx = db.transaction('texts', 'readwrite');
    for (const k of remove) tx.objectStore('texts').delete(k);
    for (const [k, v] of Object.entries(put)) tx.objectStore('texts').put(v, k);
    tx.oncomplete = resolve;
  });
  db.close();
}

const raw = (id, summary) => ({ id, ts: '2026-03-02T01:00:00.000Z', actor: { type: '학부모', name: '김민원' }, summary });

async function start(invoke) {
  const p = await loadPage({ storage: new MemoryStorage(), invoke });
  const state = await p.loadState();
  const notice = p.takeLoadNotice();
  p.markStateLoaded();
  return { p, state, notice };
}

// Four sealed records and a case over several saves, then the last save.
const lastSaves = {
  'a seal': async (p, s) => {
    s.records = [await p.createSealedRecord(raw('REC_last', '마지막 기록')), ...s.records];
  },
  'an amendment': async (p, s) => {
    const amended = await p.amendSealedRecord(s.records[1], { ...s.records[1], summary: '정정한 내용' });
    s.records = s.records.map((r, i) => (i === 1 ? amended : r));
  },
  'a delete': async (p, s) => {
    s.records = s.records.filter((_, i) => i !== 2);
  },
  'a case change': async (p, s) => {
    s.cases.CASE_1 = { ...s.cases.CASE_1, title: '바뀐 제목', recordIds: s.records.map((r) => r.id) };
  },
};

async function storeWithLastSave(last, invoke) {
  const { p, state } = await start(invoke);
  for (const id of ['REC_1', 'REC_2', 'REC_3']) {
    state.records = [await p.createSealedRecord(raw(id, `기록 ${id}`)), ...state.records];
    await p.saveState(state);
  }
  state.cases = { CASE_1: p.normalizeCase({ id: 'CASE_1', title: '민원 건', recordIds: ['REC_1'] }) };
  await p.saveState(state);
  const before = p.normalizeState(JSON.parse(JSON.stringify(state)));
  await lastSaves[last](p, state);
  await p.saveState(state);
  return { before, after: p.normalizeState(state) };
}

// The slot that holds the newest layout, and the other.
async function slotsByAge() {
  const held = await dbValues();
  const [newer, older] = [...SLOTS].sort((a, b) => JSON.parse(held[b]).save - JSON.parse(held[a]).save);
  return { held, newer, older };
}

const flipByte = (text, at) => text.slice(0, at) + String.fromCharCode(text.charCodeAt(at) ^ 1) + text.slice(at + 1);

// [name, change(held, slot) → values to put, or null to remove the slot].
const damages = [
  ['one flipped byte', (held, slot) => flipByte(held[slot], Math.floor(held[slot].length / 2))],
  ['its text cut short', (held, slot) => held[slot].slice(0, held[slot].length - 30)],
  ['a number', () => 42],
  ['a list', () => []],
  ['null', () => null],
  ['no value (the slot deleted)', () => undefined],
  ['a save number of 2^53', (held, slot) => held[slot].replace(/"save":[0-9]+/, '"save":9007199254740992')],
  ['a save number of 1e300', (held, slot) => held[slot].replace(/"save":[0-9]+/, '"save":1e300')],
];

async function damageSlot(which, damage) {
  const ages = await slotsByAge();
  const slot = ages[which];
  const value = damage(ages.held, slot);
  if (value === undefined) await changeDb({}, [slot]);
  else await changeDb({ [slot]: value });
}

// What a start must show: every record of `after` (the last save finished),
// or of `before` where the damage lost the last save's layout and the newest
// copies were taken instead (a deleted record may come back; nothing else).
function expectAnnounced(loaded, after) {
  const ids = loaded.records.map((r) => r.id);
  expect(new Set(ids).size).toBe(ids.length);
  for (const record of after.records) {
    const found = loaded.records.find((r) => r.id === record.id);
    expect(found, record.id).toBeDefined();
    expect(JSON.stringify(found)).toBe(JSON.stringify(record));
  }
}

describe('one damaged layout slot, after saves that finished', () => {
  const table = Object.keys(lastSaves).flatMap((last) => ['newer', 'older']
    .flatMap((which) => damages.map(([name, damage]) => [last, which, name, damage])));

  test.each(table)('last save %s, the %s slot holding %s', async (last, which, _, damage) => {
    const { after } = await storeWithLastSave(last);
    await damageSlot(which, damage);

    const first = await start();
    expectAnnounced(first.state, after);
    if (last === 'a case change') expect(first.state.cases.CASE_1.title).toBe('바뀐 제목');
    if (first.notice) expect(first.notice.text).not.toContain(UNFINISHED);
    if (which === 'newer') {
      // Where the newer layout is lost the page says what it loaded.
      expect(first.notice?.text).toContain('가장 최근 데이터');
    } else if (last !== 'a delete') {
      // The newer layout holds: the state is the last save's, byte for byte.
      expect(JSON.stringify(first.state)).toBe(JSON.stringify(after));
    }

    // A tab switch's save removes none of them, and the next start is clean.
    first.state.tab = 'cases';
    await first.p.saveState(first.state);
    const second = await start();
    expectAnnounced(second.state, after);
    expect(JSON.stringify(second.state)).toBe(JSON.stringify(first.state));
    expect(second.notice).toBeNull();
    const kept = Object.keys(await dbValues()).filter((k) => k.startsWith(R));
    expect(kept).toHaveLength(second.state.records.length);
  });

  test('an amendment whose newer layout is lost keeps both revisions', async () => {
    const { after } = await storeWithLastSave('an amendment');
    await damageSlot('newer', () => 42);
    const { state } = await start();
    expect(state.records[1].integrity.revisions).toHaveLength(2);
    expect(state.records[1].summary).toBe('정정한 내용');
    expect(JSON.stringify(state.records)).toBe(JSON.stringify(after.records));
  });

  test('the older slot raised above the newer drops nothing', async () => {
    const { after } = await storeWithLastSave('a seal');
    const { held, older } = await slotsByAge();
    await changeDb({ [older]: held[older].replace(/"save":[0-9]+/, '"save":999') });
    const { p, state, notice } = await start();
    expect(JSON.stringify(state.records)).toBe(JSON.stringify(after.records));
    expect(notice.text).not.toContain(UNFINISHED);
    await p.saveState(state);
    expect((await start()).state.records.map((r) => r.id)).toEqual(after.records.map((r) => r.id));
  });

  test('both slots gone: every entry loads, and the page says what it loaded', async () => {
    const { after } = await storeWithLastSave('a seal');
    await changeDb({}, SLOTS);
    const { state, notice } = await start();
    expect(state.records.map((r) => r.id).sort()).toEqual(after.records.map((r) => r.id).sort());
    expect(notice.text).toContain(`기록 ${after.records.length}건, 사건 1건`);
    expect(notice.text).toContain('저장 목록이 없어서');
  });
});

describe('one damaged entry', () => {
  test.each([
    ['the newest record entry', (k) => k.startsWith(`${R}REC_last`)],
    ['a case entry', (k) => k.startsWith(C)],
  ])('%s: named in the notice, kept as its copy, the rest loads', async (_, pick) => {
    const { after } = await storeWithLastSave('a seal');
    const held = await dbValues();
    const key = Object.keys(held).find(pick);
    await changeDb({ [key]: flipByte(held[key], 1) });
    const { state, notice } = await start();
    const copies = Object.keys(await dbValues()).filter((k) => k.startsWith(RECOVERY));
    expect(copies).toHaveLength(1);
    expect((await dbValues())[copies[0]]).toBe(flipByte(held[key], 1));
    expect(notice.text).toContain(copies[0]);
    expect(notice.text).not.toContain(UNFINISHED);
    const left = after.records.filter((r) => !key.startsWith(`${R}${r.id}`));
    expectAnnounced(state, { records: left });
  });
});

describe('a wipe, then one damaged value', () => {
  // A wipe whose removals the engine refuses (as a full disk may): its
  // layouts commit, the entries stay.
  async function unfinishedWipe() {
    await storeWithLastSave('a seal');
    const { p } = await start();
    const { IDBObjectStore } = await import('fake-indexeddb');
    const del = IDBObjectStore.prototype.delete;
    IDBObjectStore.prototype.delete = function refused(key) {
      if (typeof key === 'object' || String(key).startsWith(R) || String(key).startsWith(C)) {
        throw Object.assign(new Error('database or disk is full'), { name: 'UnknownError' });
      }
      return del.call(this, key);
    };
    try {
      return await p.wipeState();
    } finally {
      IDBObjectStore.prototype.delete = del;
    }
  }
  const table = damages.flatMap(([name, damage]) => ['newer', 'older'].map((which) => [`the ${which} slot holding ${name}`, which, damage]));

  test.each(table)('entries left by the wipe, %s: no wiped record loads', async (_, which, damage) => {
    await unfinishedWipe();
    expect(Object.keys(await dbValues()).filter((k) => k.startsWith(R)).length).toBeGreaterThan(0);
    await damageSlot(which, damage);
    const { state } = await start();
    expect(state.records).toEqual([]);
    expect(state.cases).toEqual({});
  });

  test('a finished wipe leaves no state at all; one it could not finish says so, and goes on at the next start', async () => {
    await storeWithLastSave('a seal');
    const first = await start();
    expect(await first.p.wipeState()).toBe(true);
    expect(await dbValues()).toEqual({ hearthlog_seed_disabled_v1: '1' });

    const p = (await start()).p;
    expect(await unfinishedWipe()).toBe(p.WIPE_UNFINISHED);
    const next = await start();
    expect(next.state.records).toEqual([]);
    expect(next.notice).toBeNull();
    expect(Object.keys(await dbValues()).filter((k) => k !== 'hearthlog_seed_disabled_v1')).toEqual([]);
  });
});

describe('the move from the layouts of the version before', () => {
  // Today's store as that version wrote it: its layouts carried neither a
  // digest nor the other slot's save.
  async function olderVersionStore() {
    const { after } = await storeWithLastSave('a seal');
    const held = await dbValues();
    const put = {};
    const pages = Object.keys(held).filter((k) => k.startsWith(PAGE));
    for (const slot of SLOTS) {
      const { digest, prev, pages: named, ...rest } = JSON.parse(held[slot]);
      const records = named.flatMap((k) => JSON.parse(held[PAGE + k]));
      put[slot] = JSON.stringify({ v: rest.v, tab: rest.tab, selectedCaseId: rest.selectedCaseId, records, ...rest });
    }
    await changeDb(put, pages);
    return after;
  }

  test('loads byte for byte, seals both slots once, and a second start reads them quietly', async () => {
    const after = await olderVersionStore();
    const first = await start();
    expect(JSON.stringify(first.state)).toBe(JSON.stringify(after));
    expect(first.notice).toBeNull();
    const held = await dbValues();
    for (const slot of SLOTS) expect(JSON.parse(held[slot]).digest).toEqual(expect.any(String));
    const second = await start();
    expect(JSON.stringify(second.state)).toBe(JSON.stringify(after));
    expect(second.notice).toBeNull();
    await second.p.saveState(second.state);
    expect(JSON.stringify((await start()).state)).toBe(JSON.stringify(after));
  });

  test('a move whose write did not commit loses nothing and is made again at the next start', async () => {
    const after = await olderVersionStore();
    const before = await dbValues();
    const { IDBObjectStore } = await import('fake-indexeddb');
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function refused() {
      throw Object.assign(new Error('database or disk is full'), { name: 'UnknownError' });
    };
    let first;
    try {
      first = await start();
    } finally {
      IDBObjectStore.prototype.put = put;
    }
    expect(JSON.stringify(first.state)).toBe(JSON.stringify(after));
    expect(await dbValues()).toEqual(before);
    const second = await start();
    expect(JSON.stringify(second.state)).toBe(JSON.stringify(after));
    for (const slot of SLOTS) expect(JSON.parse((await dbValues())[slot]).digest).toEqual(expect.any(String));
  });
});

describe('a record entry whose envelope loading had to rebuild', () => {
  const CHECK = '기록의 봉인 정보를 점검해 주세요.';
  // A desktop host whose signatures all verify.
  const host = async (cmd) => {
    const signer = { signerFingerprint: 'fp', signerPublicKey: 'pk' };
    if (cmd === 'sign_integrity_payload') return { ...signer, signature: 'sig', algorithm: 'host-ed25519-v1' };
    if (cmd === 'verify_integrity_payload') return { ...signer, valid: true, code: 'ok' };
    if (cmd === 'get_device_signer_info') return signer;
    throw new Error(`unexpected ${cmd}`);
  };
  // A start as the page makes it: loaded, then re-verified.
  async function verifiedStart() {
    const s = await start(host);
    return { ...s, loaded: s.state, state: await s.p.reverifyNormalizedState(s.state) };
  }
  const verdicts = (p, state) => Object.fromEntries(state.records.map((r) => {
    const ev = p.evaluateIntegrity(r);
    return [r.id, [p.sealIntact(ev), ev.verificationStatus, ev.message]];
  }));
  const recordTexts = async () => Object.fromEntries(Object.entries(await dbValues()).filter(([k]) => k.startsWith(R)));

  test.each([
    ['a text', 'garbage'],
    ['null', null],
    ['revisions that are no list', { recordId: 'REC_2', revisions: {} }],
    ['no revisions', { recordId: 'REC_2', revisions: [] }],
  ])('an envelope of %s needs a check across saves, restarts, an amendment and a backup; the others keep theirs', async (_, integrity) => {
    const { after } = await storeWithLastSave('a seal', host);
    const held = await recordTexts();
    const key = Object.keys(held).find((k) => k.startsWith(`${R}REC_2`));
    const damaged = JSON.stringify({ ...JSON.parse(held[key]), integrity });
    await changeDb({ [key]: damaged });
    const others = Object.fromEntries(Object.entries(held).filter(([k]) => k !== key));
    expect(Object.values(others).join()).not.toContain('rebuilt');
    const intact = ['REC_last', 'REC_3', 'REC_1'];
    const expected = (rebuilt) => ({
      ...Object.fromEntries(intact.map((id) => [id, [true, 'verified', 'Host Ed25519 기기서명과 리비전 체인이 확인됐어요.']])),
      REC_2: rebuilt,
    });
    const needsCheck = [false, 'invalid', CHECK];

    const first = await verifiedStart();
    expect(first.notice.text).toContain('봉인 정보를 읽지 못해');
    expect(verdicts(first.p, first.loaded)).toEqual(expected(needsCheck));
    expect(verdicts(first.p, first.state)).toEqual(expected(needsCheck));
    for (const id of intact) {
      const record = first.loaded.records.find((r) => r.id === id);
      expect(JSON.stringify(record)).toBe(JSON.stringify(after.records.find((r) => r.id === id)));
    }

    // Saved as the page saves it: the others' entries differ only by the
    // check the start made, and the rebuilt one carries its mark.
    await first.p.saveState(first.state);
    const stored = Object.values(await recordTexts()).map((text) => JSON.parse(text));
    const uncheck = (record) => ({ ...record, integrity: { ...record.integrity, crypto: null } });
    for (const text of Object.values(others)) {
      const was = JSON.parse(text);
      const now = stored.find((r) => r.id === was.id);
      expect(JSON.stringify(uncheck(now))).toBe(JSON.stringify(uncheck(was)));
    }
    expect(stored.filter((r) => 'rebuilt' in r.integrity).map((r) => [r.id, r.integrity.rebuilt])).toEqual([['REC_2', true]]);

    const second = await verifiedStart();
    expect(second.notice).toBeNull();
    expect(JSON.stringify(second.loaded)).toBe(JSON.stringify(first.p.normalizeState(first.state)));
    expect(verdicts(second.p, second.state)).toEqual(expected(needsCheck));

    // An amendment adds to the chain; what loading made anew is still in it.
    const amended = await second.p.amendSealedRecord(second.state.records[2], { ...second.state.records[2], summary: '정정' });
    expect(amended.id).toBe('REC_2');
    second.state.records = second.state.records.map((r) => (r.id === 'REC_2' ? amended : r));
    await second.p.saveState(second.state);
    const third = await verifiedStart();
    expect(third.state.records.find((r) => r.id === 'REC_2').integrity.revisions).toHaveLength(2);
    expect(verdicts(third.p, third.state)).toEqual(expected(needsCheck));

    // A backup keeps the mark on that record alone, and its restore check takes it.
    const b = await loadPage({ invoke: host, extra: [() => import('../../src/backup/backupfile.js'), () => import('../../src/backup/check.js')] });
    const text = b.backupFileText(await b.buildBackup(third.state));
    expect(text.match(/"rebuilt": true/g)).toHaveLength(1);
    const check = await b.checkBackupText(text);
    expect(check.refused).toBeUndefined();
    expect(verdicts(b, check.state)).toEqual(expected(needsCheck));
  });
});

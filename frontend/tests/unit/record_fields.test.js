// The record's field table and what is made from it: the stored record's
// members, the current view, a revision's members in their stored order, the
// comparison with the last revision, and the forms' first values.
import { describe, expect, test } from 'vitest';
import { loadPage } from './support.js';

const fields = await import('../../src/core/recordfields.js');
const { newRecordDraft } = await import('../../src/core/drafts.js');

const record = {
  id: 'REC_F', ts: '2024-03-04T05:06:07.000Z', storeType: '녹취록', storeOther: '', lv: 'LV3',
  actor: { type: '학부모', name: '1번 모' }, related: [{ type: '학생', name: '학생1' }],
  place: '교실', placeOther: '', summary: '전화로 항의',
};

describe('the record fields', () => {
  test('a stored record, its view and a revision hold the members in their stored order', async () => {
    const p = await loadPage();
    const sealed = await p.createSealedRecord(record, { sealedAt: '2024-03-04T06:00:00.000Z' });
    expect(Object.keys(p.normalizeRecord(sealed))).toEqual([...fields.RECORD_MEMBERS]);
    expect(fields.RECORD_MEMBERS).toEqual(['id', 'ts', 'storeType', 'storeOther', 'lv', 'actor', 'related', 'place',
      'placeOther', 'summary', 'integrity']);
    expect(Object.keys(p.recordCurrentView(sealed))).toEqual(['id', 'eventAt', 'storeType', 'storeOther', 'lv', 'actor',
      'related', 'place', 'placeOther', 'summary']);
    expect(Object.keys(sealed.integrity.revisions[0])).toEqual(['schema', 'recordId', 'rev', 'revisionId', 'action',
      'sealedAt', 'eventAt', 'reason', 'signerLabel', 'prevHash', 'actorSnapshot', 'relatedSnapshot', 'placeSnapshot',
      'placeOtherSnapshot', 'storeTypeSnapshot', 'storeOtherSnapshot', 'lvSnapshot', 'summarySnapshot',
      'legacyImported', 'hash', 'payloadHash', 'hashAlgorithm', 'signatureAlgorithm']);
    // Every sealed field's value stands in the revision under its snapshot.
    const view = p.recordCurrentView(sealed);
    for (const f of fields.RECORD_FIELDS.filter((x) => x.sealed)) {
      expect(sealed.integrity.revisions[0][f.snapshot], f.name).toEqual(view[f.view]);
    }
  });

  test.each(fields.COMPARED_FIELDS.map((f) => [f.name, f]))(
    'a %s changed outside the seal no longer matches the last revision', async (_name, f) => {
      const p = await loadPage();
      const sealed = await p.createSealedRecord(record);
      const changed = { ...sealed, [f.name]: f.compare === 'party' ? { type: '학생', name: '다른 이름' } : '다른 값' };
      expect(p.evaluateIntegrity(sealed).code).toBe('ok');
      expect(p.evaluateIntegrity(changed).code).toBe('current-mismatch');
    },
  );

  test('the defaults: a record\'s where it has none, a form\'s first values', () => {
    const defaults = Object.fromEntries(fields.RECORD_FIELDS.filter((f) => f.default).map((f) => [f.name, f.default]));
    expect(defaults).toEqual({ storeType: '문서', lv: 'LV2', place: '기타' });
    expect(newRecordDraft()).toMatchObject({
      placeText: '교실', place: '교실', storeTypeText: '전화', storeType: '전화', lvText: 'LV2', lv: 'LV2', summary: '',
    });
  });

  test('the engine is sent every field but the seal chain', () => {
    expect(fields.ENGINE_RECORD_KEYS).toEqual(fields.RECORD_MEMBERS.filter((k) => k !== 'integrity'));
  });
});

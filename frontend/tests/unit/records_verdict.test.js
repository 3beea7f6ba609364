// A chain that holds together but whose signature check failed, or whose
// signature facts are missing, is never shown as intact.
import { describe, expect, it, vi } from 'vitest';

let forcedStatus = null;
vi.mock('../../src/core/integrity.js', async (importOriginal) => {
  const real = await importOriginal();
  return {
    ...real,
    evaluateIntegrity: (record, ...rest) => {
      const ev = real.evaluateIntegrity(record, ...rest);
      return forcedStatus ? { ...ev, verificationStatus: forcedStatus } : ev;
    },
  };
});

const { createSealedRecord } = await import('../../src/core/seal.js');
const { recordCard, renderRecordDetail } = await import('../../src/records/records.js');

const record = await createSealedRecord({
  id: 'R_V', ts: '2026-01-01T00:00:00.000Z', storeType: '전화', storeOther: '', lv: 'LV2',
  actor: { type: '학생', name: '학생1' }, related: [], place: '교실', placeOther: '', summary: '복도 언쟁',
});

describe('seal verdict on the records page', () => {
  it.each([
    [null, true],
    ['verified', true],
    ['invalid', false],
    ['missing', false],
  ])('status %s shown as intact: %s', (status, intact) => {
    forcedStatus = status;
    const card = recordCard(record);
    const detail = renderRecordDetail({ records: [record] }, { viewRecordId: 'R_V' });
    expect(card.includes('무결성OK')).toBe(intact);
    expect(card.includes('검증필요')).toBe(!intact);
    expect(detail.includes('무결성 확인')).toBe(intact);
    expect(detail.includes('무결성 경고')).toBe(!intact);
    forcedStatus = null;
  });
});

import { describe, expect, test } from 'vitest';

process.env.TZ = 'Asia/Seoul';

const {
  abbreviateHash, deepCopy, escapeHtml, formatDateTime, fromLocalInput, makeId, nowIso,
  objectOr, parseJsonSafe, textOr, timeOfText, toLocalInput, truncateText,
} = await import('../../src/core/util.js');
const { proposedFileName } = await import('../../src/report/payload.js');

const utf8 = (text) => new TextEncoder().encode(text).length;

describe('ids and times', () => {
  test('makeId: prefix, random hex, hex milliseconds', () => {
    const before = Date.now();
    const id = makeId('REC');
    const m = /^REC_([0-9a-f]+)_([0-9a-f]+)$/.exec(id);
    expect(m).not.toBeNull();
    expect(parseInt(m[2], 16)).toBeGreaterThanOrEqual(before);
    expect(makeId()).toMatch(/^id_/);
    expect(makeId('REV')).not.toBe(makeId('REV'));
  });

  test('nowIso is UTC with milliseconds', () => {
    expect(nowIso()).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  });

  test.each([
    ['2026-03-18T00:30:05.123Z', '2026.03.18  09:30'],
    ['2025-12-31T15:05:00Z', '2026.01.01  00:05'],
    ['not a time', 'not a time'],
    ['', ''],
    [null, null],
    [undefined, undefined],
  ])('formatDateTime(%s)', (value, expected) => {
    expect(formatDateTime(value)).toBe(expected);
  });

  test('timeOfText reads the value as text: empty, absent and unreadable values name no time', () => {
    for (const v of [null, undefined, '', 'not a time', NaN, {}]) expect(timeOfText(v)).toBeNull();
    expect(timeOfText('2026-03-18T00:30:05.123Z').toISOString()).toBe('2026-03-18T00:30:05.123Z');
    // A number is read as its text (a year), not as milliseconds.
    expect(timeOfText(2024)?.getTime()).toBe(new Date('2024').getTime());
    expect(timeOfText(0)?.getTime()).toBe(new Date('0').getTime());
    expect(timeOfText(new Date(0))?.getTime()).toBe(new Date(String(new Date(0))).getTime());
  });

  test('toLocalInput and fromLocalInput are local wall time', () => {
    expect(toLocalInput('2026-03-18T00:30:05.123Z')).toBe('2026-03-18T09:30');
    expect(fromLocalInput('2026-03-18T09:30')).toBe('2026-03-18T00:30:00.000Z');
    expect(fromLocalInput(toLocalInput('2025-07-01T23:59:00Z'))).toBe('2025-07-01T23:59:00.000Z');
    expect(toLocalInput('')).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/);
    expect(toLocalInput('garbage')).toBe('');
  });

  test('fromLocalInput keeps a wall time that a clock change skips, and years below 100', () => {
    process.env.TZ = 'America/New_York';
    try {
      // 02:30 does not exist on that night; the platform moves it to 03:30 EDT
      expect(fromLocalInput('2026-03-08T02:30')).toBe('2026-03-08T07:30:00.000Z');
      expect(fromLocalInput('2026-11-01T01:30')).toBe('2026-11-01T05:30:00.000Z');
    } finally {
      process.env.TZ = 'Asia/Seoul';
    }
    expect(fromLocalInput('0050-06-01T09:00')).toMatch(/^0050-06-01T/);
  });

  test.each(['', '   ', 'garbage', '2026-02-31T10:00', '2026-02-28T24:00', '2026-13-01T10:00'])('fromLocalInput(%j) falls back to now', (text) => {
    const before = Date.now();
    const t = Date.parse(fromLocalInput(text));
    expect(t).toBeGreaterThanOrEqual(before - 1);
    expect(t).toBeLessThanOrEqual(Date.now());
  });
});

describe('texts', () => {
  test('escapeHtml escapes the five markup characters', () => {
    expect(escapeHtml(`<img src=x onerror="a('b')">&`))
      .toBe('&lt;img src=x onerror=&quot;a(&#039;b&#039;)&quot;&gt;&amp;');
    expect(escapeHtml(null)).toBe('');
    expect(escapeHtml(undefined)).toBe('');
    expect(escapeHtml(0)).toBe('0');
  });

  test.each([
    ['가나다라마바', 4, '가나다…'],
    ['가나다라마바', 6, '가나다라마바'],
    ['abc', 1, '…'],
    ['abc', 0, '…'],
    [null, 3, ''],
    [12345, 3, '12…'],
  ])('truncateText(%j, %i)', (value, n, expected) => {
    expect(truncateText(value, n)).toBe(expected);
  });

  // Cuts fall between whole characters: no half of a surrogate pair, no
  // emoji without its modifier or joined parts, no flag split in two.
  const longTitle = '가'.repeat(79);
  test.each([
    ['text', '기록😀😀😀', 4, '기록😀…'],
    ['text', '😀😀😀', 3, '😀😀😀'],
    ['text', '👍🏽👍🏽👍🏽', 2, '👍🏽…'],
    ['text', '가족👨‍👩‍👧여행', 4, '가족👨‍👩‍👧…'],
    ['text', '🇰🇷🇰🇷🇰🇷', 3, '🇰🇷🇰🇷🇰🇷'],
    ['text', '🇰🇷🇰🇷🇰🇷', 2, '🇰🇷…'],
    ['file', '복도 언쟁', 0, '복도 언쟁__사건보고서.pdf'],
    ['file', longTitle, 0, `${'가'.repeat(78)}__사건보고서.pdf`],
    ['file', 'a'.repeat(234), 0, `${'a'.repeat(234)}__사건보고서.pdf`],
    ['file', 'a'.repeat(235), 0, `${'a'.repeat(234)}__사건보고서.pdf`],
    ['file', `${'a'.repeat(232)}😀`, 0, `${'a'.repeat(232)}__사건보고서.pdf`],
    ['file', `${'가'.repeat(77)} 나나`, 0, `${'가'.repeat(77)}__사건보고서.pdf`],
    ['file', `${'a'.repeat(227)}👍🏽`, 0, `${'a'.repeat(227)}__사건보고서.pdf`],
  ])('%s cut of %j (%i)', (kind, value, n, expected) => {
    const got = kind === 'text' ? truncateText(value, n) : proposedFileName(value);
    expect(got).toBe(expected);
    expect(got.isWellFormed()).toBe(true);
    if (kind === 'file') expect(utf8(got)).toBeLessThanOrEqual(255);
  });

  test.each([
    ['0000000000000000000000', '—'],
    ['', '—'],
    [null, '—'],
    ['  ', '—'],
    ['abcdefghij123456789', 'abcdefghij123456789'],
    ['abcdefghij1234567890', 'abcdefghij…34567890'],
    ['  abcdefghij1234567890  ', 'abcdefghij…34567890'],
  ])('abbreviateHash(%j)', (value, expected) => {
    expect(abbreviateHash(value)).toBe(expected);
  });

  test('abbreviateHash with other lengths', () => {
    const h = 'f'.repeat(30) + '0123456789';
    expect(abbreviateHash(h, 14, 10)).toBe('ffffffffffffff…0123456789');
  });
});

describe('value helpers', () => {
  test('textOr, objectOr, parseJsonSafe, deepCopy', () => {
    expect(textOr(null, 'x')).toBe('x');
    expect(textOr(0, 'x')).toBe('0');
    expect(textOr(false)).toBe('false');
    expect(objectOr([])).toEqual([]);
    expect(objectOr('a')).toBeNull();
    expect(parseJsonSafe('{"a":1}')).toEqual({ a: 1 });
    expect(parseJsonSafe('{oops')).toBeNull();
    expect(parseJsonSafe(undefined)).toBeNull();
    expect(deepCopy({ a: undefined, b: [1] })).toEqual({ b: [1] });
  });

  test('deepCopy gives what a JSON round trip gives, without sharing anything', () => {
    class Point { constructor() { this.x = 1; this.hidden = undefined; } }
    const nullProto = Object.assign(Object.create(null), { z: 1, a: [2] });
    const withProtoKey = JSON.parse('{"__proto__":{"polluted":true},"b":2}');
    const sparse = [1, , 3]; // eslint-disable-line no-sparse-arrays
    const values = [
      null, 0, -0, 1.5, NaN, Infinity, -Infinity, '', 'text', true, false,
      [], {}, [undefined, () => 1, Symbol('s'), NaN, -0], sparse,
      { a: undefined, f() {}, s: Symbol('s'), n: null, nested: { deep: [{ x: 'y' }] } },
      { 2: 'two', 1: 'one', b: 'b', a: 'a' }, nullProto, withProtoKey,
      { when: new Date(Date.UTC(2024, 0, 2)) }, { box: new String('boxed'), num: new Number(3) },
      { custom: { toJSON: () => ({ replaced: true }) } }, new Point(), new Map([[1, 2]]),
      { list: Object.assign([1, 2], { extra: 'dropped' }) },
    ];
    for (const v of values) {
      const copy = deepCopy(v);
      const trip = JSON.parse(JSON.stringify(v));
      expect(JSON.stringify(copy)).toBe(JSON.stringify(trip));
      expect(copy).toStrictEqual(trip);
    }
    const copied = deepCopy(withProtoKey);
    expect(Object.getOwnPropertyDescriptor(copied, '__proto__').value).toEqual({ polluted: true });
    expect({}.polluted).toBeUndefined();
    const source = { list: [{ a: 1 }] };
    const copy = deepCopy(source);
    copy.list[0].a = 2;
    expect(source.list[0].a).toBe(1);
    expect(() => deepCopy({ big: 1n })).toThrow(TypeError);
    const cycle = {};
    cycle.self = cycle;
    expect(() => deepCopy(cycle)).toThrow();
  });
});

// Small value and text helpers shared by every module of the page.

// --- values -----------------------------------------------------------------

// The value's text. Stored JSON may hold an object whose own "toString" or
// "valueOf" member is no function; it reads as any other object does.
function asText(value) {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

export function textOr(value, fallback = '') {
  return value === null || value === undefined ? fallback : asText(value);
}

// The value, or the fallback when it is null or absent.
export function orDefault(value, fallback) {
  return value === null || value === undefined ? fallback : value;
}

export function objectOr(value) {
  return value !== null && typeof value === 'object' ? value : null;
}

export function arrayOr(value) {
  return Array.isArray(value) ? value : [];
}

export function trimmedText(value) {
  return textOr(value).trim();
}

const plainPrototypes = new Set([Object.prototype, null]);

// The copy of a JSON value of plain objects, arrays and primitives, as a JSON
// round trip gives it; undefined when the value has no JSON form.
function copyJsonValue(value) {
  switch (typeof value) {
    case 'string':
    case 'boolean':
      return value;
    case 'number':
      if (!Number.isFinite(value)) return null;
      return value === 0 ? 0 : value; // -0 reads back as 0
    case 'object':
      break;
    case 'bigint':
      return JSON.parse(JSON.stringify(value)); // throws as the round trip does
    default:
      return undefined;
  }
  if (value === null) return null;
  if (Array.isArray(value)) {
    if (Object.getPrototypeOf(value) !== Array.prototype || typeof value.toJSON === 'function') {
      return JSON.parse(JSON.stringify(value));
    }
    const out = new Array(value.length);
    for (let i = 0; i < value.length; i += 1) {
      const v = copyJsonValue(value[i]);
      out[i] = v === undefined ? null : v;
    }
    return out;
  }
  // Dates, boxed values, class instances and objects with toJSON: the round trip itself.
  if (!plainPrototypes.has(Object.getPrototypeOf(value)) || typeof value.toJSON === 'function') {
    return JSON.parse(JSON.stringify(value));
  }
  const out = {};
  for (const key of Object.keys(value)) {
    const v = copyJsonValue(value[key]);
    if (v === undefined) continue;
    if (key === '__proto__') setMember(out, key, v);
    else out[key] = v;
  }
  return out;
}

// A deep copy with the JSON round trip's rules (members without a JSON form
// dropped, in lists null), without writing and reading the text.
export function deepCopy(value) {
  if (value === undefined) return undefined;
  return copyJsonValue(value);
}

export function parseJsonSafe(text) {
  if (typeof text !== 'string') return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// Sets a member as an own data property, also for keys like "__proto__" that a
// plain assignment would treat specially.
export function setMember(target, key, value) {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true });
  return target;
}

// --- ids and times ------------------------------------------------------------

export function makeId(prefix = 'id') {
  return `${prefix}_${Math.random().toString(16).slice(2)}_${Date.now().toString(16)}`;
}

export function nowIso() {
  return new Date().toISOString();
}

const pad = (n, width = 2) => String(n).padStart(width, '0');

function readTime(value) {
  if (typeof value !== 'string' && typeof value !== 'number' && !(value instanceof Date)) return null;
  if (value === '') return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

// The time a text names, or null when it names none.
export function timeOfText(value) {
  return readTime(textOr(value));
}

// The local calendar date of a time; an unparsable time counts by its first
// ten characters.
export function localDateKey(value) {
  const d = timeOfText(value);
  if (!d) return textOr(value).slice(0, 10);
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export function formatDateTime(value) {
  const d = readTime(value);
  if (!d) return value;
  return `${pad(d.getFullYear(), 4)}.${pad(d.getMonth() + 1)}.${pad(d.getDate())}  ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

function localInputText(d) {
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// An empty value gives the current time; a value that is no time gives the
// empty text, so the field shows blank instead of a made-up time.
export function toLocalInput(value) {
  if (value === null || value === undefined || value === '') return localInputText(new Date());
  const d = readTime(value);
  return d ? localInputText(d) : '';
}

const LOCAL_INPUT = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/;

// The local time of the fields, or null when a field is out of range (such as
// the 31st of February). A wall time that a clock change skips is moved on as
// the platform moves it, not refused.
function localTime(y, mo, day, h, mi, s, ms) {
  const calendar = new Date(Date.UTC(2000, 0, 1));
  calendar.setUTCFullYear(y, mo - 1, day);
  if (calendar.getUTCFullYear() !== y || calendar.getUTCMonth() !== mo - 1 || calendar.getUTCDate() !== day) return null;
  if (h > 23 || mi > 59 || s > 59) return null;
  const d = new Date(2000, 0, 1);
  d.setFullYear(y, mo - 1, day);
  d.setHours(h, mi, s, ms);
  return d;
}

export function fromLocalInput(text) {
  const t = trimmedText(text);
  if (!t) return nowIso();
  const m = LOCAL_INPUT.exec(t);
  let d;
  if (m) {
    const [, y, mo, day, h, mi, s = '0', ms = '0'] = m;
    d = localTime(Number(y), Number(mo), Number(day), Number(h), Number(mi), Number(s), Number(ms.padEnd(3, '0')));
  } else {
    d = readTime(t);
  }
  return d && !Number.isNaN(d.getTime()) ? d.toISOString() : nowIso();
}

// --- texts ----------------------------------------------------------------------

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#039;' };

export function escapeHtml(value) {
  return textOr(value).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

// Whole characters as a reader sees them (an emoji with its modifiers, a
// flag): grapheme clusters where the platform segments text, else code points.
const graphemes = typeof Intl !== 'undefined' && typeof Intl.Segmenter === 'function'
  ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;

export function characters(value) {
  const text = textOr(value);
  return graphemes ? Array.from(graphemes.segment(text), (s) => s.segment) : Array.from(text);
}

export function utf8Length(value) {
  return new TextEncoder().encode(textOr(value)).length;
}

// At most n characters: a longer text keeps its first n - 1 and "…".
export function truncateText(value, n) {
  const text = textOr(value);
  if (!(text.length > n)) return text;
  const chars = characters(text);
  if (!(chars.length > n)) return text;
  return chars.slice(0, Math.max(0, n - 1)).join('') + '…';
}

export function abbreviateHash(value, head = 10, tail = 8) {
  const text = trimmedText(value);
  if (!text || /^0+$/.test(text)) return '—';
  if (text.length <= head + tail + 1) return text;
  return text.slice(0, head) + '…' + (tail > 0 ? text.slice(text.length - tail) : '');
}

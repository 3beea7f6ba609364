// The benchmarks' records: record i of a run of students' quarrels, one every
// `step` ms from `start`, in the page's stored record shape (no seal chain).
const places = ['교실', '복도', '급식실', '운동장', '상담실'];

export function quarrelRecord(i, {
  prefix = 'REC_bench_', start = Date.UTC(2026, 0, 1), step = 600e3, detail = '서로 고성, 밀침은 없음.',
} = {}) {
  const place = places[i % places.length];
  return {
    id: `${prefix}${i}`,
    ts: new Date(start + i * step).toISOString(),
    storeType: '전화', storeOther: '', lv: 'LV2',
    actor: { type: '학생', name: `학생${(i % 40) + 1}` },
    related: i % 3 ? [] : [{ type: '학부모', name: `${(i % 40) + 1}번 모` }],
    place, placeOther: '',
    summary: `${place}에서 학생 간 언쟁 발생 ${i}. ${detail}`,
  };
}

export function quarrelRecords(n, options) {
  return Array.from({ length: n }, (_, i) => quarrelRecord(i, options));
}

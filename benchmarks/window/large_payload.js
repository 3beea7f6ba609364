// A payload of about `bytes` bytes of UTF-8 as the page signs it: the compact
// JSON of records with Korean summaries (quotes, so its JSON string has
// escapes), the same on every run. Shared by the window's page script and node.
function largePayload(bytes) {
  const words = ['학생이', '수업', '중에', '교사에게', '욕설을', '했다', '학부모가', '전화로', '폭언을', '민원을', '녹취', 'CCTV'];
  let seed = 20240301;
  const next = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed;
  };
  const parts = [];
  let size = 2;
  for (let i = 0; size < bytes; i += 1) {
    const summary = Array.from({ length: 60 }, () => words[next() % words.length]).join(' ');
    const text = JSON.stringify({ id: `REC_${i}`, ts: '2024-03-01T10:00:00.000Z', summary, actor: { type: '학부모', name: '김철수' } });
    parts.push(text);
    size += new TextEncoder().encode(text).length + 1;
  }
  return `[${parts.join(',')}]`;
}
if (typeof module !== 'undefined') module.exports = { largePayload };

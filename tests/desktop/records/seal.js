// First run: writes and seals one record through the composer and the signature step.
try {
  const rec = await sealRecord('재시작 후에도 남는 기록 <b>');
  if ((await stored()).records.length !== 1) return 'fail: sealed more than once';
  const rev = rec.integrity.revisions[0];
  return `ok ${rec.id} ${rev.signatureAlgorithm} ${rev.signature ? 'signed' : 'unsigned'}`;
} catch (err) {
  return 'fail: ' + err.message;
}

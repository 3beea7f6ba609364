// Seals three records, one after another; the last save is the third seal.
// Answers "ok ID..." (newest first, as stored).
try {
  for (const n of [1, 2, 3]) {
    await startSeal(`손상 시험 기록 ${n}`);
    await until(async () => (await stored())?.records?.length === n, `sealed record ${n}`);
    await until(() => /^봉인 완료/.test(toastText()), `the notice of seal ${n}`);
    $('#signSuccessModal')?.close();
  }
  const { slots } = await readSlots();
  if (slots.some((s) => !s.layout)) return 'fail: a layout slot is not stored: ' + slots.map((s) => s.key).join(' ');
  return 'ok ' + (await stored()).records.map((r) => r.id).join(' ');
} catch (err) {
  return 'fail: ' + err.message;
}

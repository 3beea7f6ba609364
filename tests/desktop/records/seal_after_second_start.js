// Waits until the test widens the window to 500 (its sign that a second start
// on this profile has come and gone), then seals one record.
try {
  await until(() => innerWidth === 500, 'the window widened', 60000);
  const rec = await sealRecord('재시작 후에도 남는 기록 <b>');
  return `ok ${rec.id}`;
} catch (err) {
  return 'fail: ' + err.message;
}

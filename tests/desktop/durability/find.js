// After the restart: what the store holds and the records tab lists.
try {
  await until(() => $('[data-action="tab"][data-tab="records"]'), 'the shell');
  await loaded();
  const records = (await stored())?.records || [];
  click('[data-action="tab"][data-tab="records"]');
  if (records.length) await until(() => $('.recMini'), 'a record card');
  return `ok ${records.length} | ${records[0]?.summary || 'none'}`;
} catch (err) {
  return 'fail: ' + err.message;
}

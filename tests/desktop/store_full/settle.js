// One save after the move (a tab switch), so the entries are as the page
// writes them: "ok" once the store holds the new tab.
try {
  await until(() => $('[data-action="tab"][data-tab="cases"]'), 'the shell');
  await loaded();
  click('[data-action="tab"][data-tab="cases"]');
  await until(async () => (await stored())?.tab === 'cases', 'the saved tab', 60000);
  return 'ok';
} catch (err) {
  return 'fail: ' + err.message;
}

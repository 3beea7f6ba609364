// After a restart: "ok COUNT DIGEST | NOTICE".
try {
  await until(() => $('[data-action="open-settings"]'), 'the shell');
  await loaded();
  return `ok ${await storeDigest()} | ${await loadNotice()}`;
} catch (err) {
  return 'fail: ' + err.message;
}

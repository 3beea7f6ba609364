// Puts the state text SEED (one-text layout) into the page store; the next
// start moves it into entries.
try {
  await pageStore('put', 'hearthlog_state_v1', SEED);
  return (await pageStore('get', 'hearthlog_state_v1')) === SEED ? 'ok' : 'fail: not stored';
} catch (err) {
  return 'fail: ' + err.message;
}

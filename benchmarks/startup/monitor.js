// Run at document start in the bench's window: notes when the page logs
// "state loaded" (stored state loaded and re-verified) and counts the
// verify calls that cross the bridge.
(() => {
  // waiting: time from each verify call to its answer (bridge and native side);
  // between: time from an answer to the next call (the page's own work).
  const times = { loaded: 0, verifies: 0, firstVerify: 0, waiting: 0, between: 0 };
  let lastAnswer = 0;
  window.__benchTimes = times;
  const log = console.log;
  console.log = function logged(...values) {
    if (values[0] === 'state loaded' && !times.loaded) times.loaded = Date.now();
    return log.apply(this, values);
  };
  const handler = window.webkit.messageHandlers.hearthlog;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (text) => {
    if (!String(text).startsWith('{"cmd":"verify_integrity_payload"')) return post(text);
    const sent = performance.now();
    times.verifies += 1;
    if (!times.firstVerify) times.firstVerify = Date.now();
    if (lastAnswer) times.between += sent - lastAnswer;
    const answer = post(text);
    answer.then(() => {
      lastAnswer = performance.now();
      times.waiting += lastAnswer - sent;
    }, () => {});
    return answer;
  };
})();

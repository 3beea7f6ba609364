// Run at document start in the bench's window: notes when the page logs
// "state loaded" (stored state loaded and re-verified) and counts the
// verify calls that cross the bridge.
(() => {
  // waiting: time while at least one verify call is on its way (bridge and
  // native side); between: time after the first call while none is (the
  // page's own work).
  const times = { loaded: 0, verifies: 0, firstVerify: 0, waiting: 0, between: 0 };
  let open = 0;
  let busySince = 0;
  let idleSince = 0;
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
    if (open === 0) {
      if (idleSince) times.between += sent - idleSince;
      busySince = sent;
    }
    open += 1;
    const answer = post(text);
    const answered = () => {
      open -= 1;
      if (open > 0) return;
      idleSince = performance.now();
      times.waiting += idleSince - busySince;
    };
    answer.then(answered, answered);
    return answer;
  };
})();

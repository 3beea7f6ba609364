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
  // A call crosses to the host's world as a "hearthlog:call" event on the
  // window with the detail "<id>:<message>"; its reply comes back as a
  // "hearthlog:reply" event with the same id.
  const idOf = (detail) => String(detail).slice(0, String(detail).indexOf(':'));
  const watched = new Set();
  window.addEventListener('hearthlog:call', (event) => {
    const detail = String(event.detail);
    if (!detail.startsWith('{"cmd":"verify_integrity_payload"', detail.indexOf(':') + 1)) return;
    const sent = performance.now();
    watched.add(idOf(detail));
    times.verifies += 1;
    if (!times.firstVerify) times.firstVerify = Date.now();
    if (open === 0) {
      if (idleSince) times.between += sent - idleSince;
      busySince = sent;
    }
    open += 1;
  });
  window.addEventListener('hearthlog:reply', (event) => {
    if (!watched.delete(idOf(event.detail))) return;
    open -= 1;
    if (open > 0) return;
    idleSince = performance.now();
    times.waiting += idleSince - busySince;
  });
})();

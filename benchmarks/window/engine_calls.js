// Run at document start after the monitor: adds up the time while an engine
// call (engine_rank, engine_advise) is on its way in window.__engineMs. A call
// crosses to the host's world as a "hearthlog:call" event with the detail
// "<id>:<message>", and its reply comes back as "hearthlog:reply" with that id.
(() => {
  window.__engineMs = 0;
  const idOf = (detail) => String(detail).slice(0, String(detail).indexOf(':'));
  const sentAt = new Map();
  window.addEventListener('hearthlog:call', (event) => {
    const detail = String(event.detail);
    if (detail.startsWith('{"cmd":"engine_', detail.indexOf(':') + 1)) sentAt.set(idOf(detail), performance.now());
  });
  window.addEventListener('hearthlog:reply', (event) => {
    const id = idOf(event.detail);
    if (!sentAt.has(id)) return;
    window.__engineMs += performance.now() - sentAt.get(id);
    sentAt.delete(id);
  });
})();

// Run at document start after the monitor: adds up the time while an engine
// call (engine_rank, engine_advise) is on its way in window.__engineMs.
(() => {
  window.__engineMs = 0;
  const handler = window.webkit.messageHandlers.hearthlog;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (text) => {
    if (!String(text).startsWith('{"cmd":"engine_')) return post(text);
    const sent = performance.now();
    const answer = post(text);
    const answered = () => { window.__engineMs += performance.now() - sent; };
    answer.then(answered, answered);
    return answer;
  };
})();

// Run in the window after large_payload.js: one sign_integrity_payload call
// of the payload, timed from the call to its answer, with the longest gap
// between the page's animation frames while it was on its way.
try {
  const payload = largePayload(PAYLOAD_BYTES);
  let last = performance.now();
  let longest = 0;
  let running = true;
  const frame = (now) => {
    longest = Math.max(longest, now - last);
    last = now;
    if (running) requestAnimationFrame(frame);
  };
  await new Promise((r) => requestAnimationFrame((now) => { last = now; r(); }));
  requestAnimationFrame(frame);
  const start = performance.now();
  const signed = await window.__HEARTHLOG_IPC__.invoke('sign_integrity_payload', { args: { payload, label: 'bench' } });
  const took = performance.now() - start;
  running = false;
  return `ok ${Math.round(took)} ${Math.round(longest)} ${signed.payloadSha256}`;
} catch (err) {
  return 'fail: ' + String(err && err.message ? err.message : err);
}

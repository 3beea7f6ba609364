// Second run: the sealed record is listed, re-verified and signed on this device.
try {
  await until(() => $('[data-action="tab"][data-tab="records"]'), 'the shell');
  await loaded();
  const fp = localStorage.getItem('hearthlog_device_signer_fingerprint_v1');
  const rec = (await stored())?.records?.[0];
  if (!rec) return 'fail: nothing stored';
  click('[data-action="tab"][data-tab="records"]');
  const card = await until(() => $('.recMini'), 'a record card');
  if (!card.textContent.includes('무결성OK')) return 'fail: card says ' + card.textContent;
  click('.recMini [data-action="view-record"]');
  await until(() => $('#recordModal')?.open, 'the record detail');
  const badge = $('#recordModal .integrityBadge')?.textContent;
  const verdict = $('#recordModal .recordVerdict')?.textContent;
  const check = (await stored()).records[0].integrity;
  const sameSigner = Boolean(fp) && check.signerFingerprint === fp;
  return `ok ${badge} | ${verdict} | ${sameSigner ? 'this device' : 'other signer'} | ${$('#recordModal .recordHeroTitle')?.textContent}`;
} catch (err) {
  return 'fail: ' + err.message;
}

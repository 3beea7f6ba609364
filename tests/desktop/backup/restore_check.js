// The dropped backup is restored: the click shows it under way at once; its
// record is verified again and signed on this device.
try {
  await until(() => logs().some((l) => /\] restore file (loaded|read error) /.test(l)), 'the dropped file');
  const line = $('#restoreFileName').textContent;
  // What the click puts in place before any of the work has run: the busy
  // button and the notice of the first step. (The work waits for the next
  // frame, or 100 ms where none comes; on a busy machine the frame may come
  // later than the work, so the frame itself is not what is sampled.)
  const button = $('#restoreModal [data-action="do-restore"]');
  click('#restoreModal [data-action="do-restore"]');
  const first = `${button.getAttribute('aria-busy') === 'true' ? 'busy' : 'not busy'} ${toastText()}`;
  await until(() => /^복구 (완료|중단)/.test(toastText()), 'the restore notice', 60000);
  const notice = toastText();
  const fp = localStorage.getItem('hearthlog_device_signer_fingerprint_v1');
  const records = (await stored())?.records || [];
  const rec = records[0];
  if (!rec) return 'fail: nothing restored (' + notice + ')';
  click('[data-action="tab"][data-tab="records"]');
  await until(() => $('.recMini'), 'the record card');
  const cards = Array.from(document.querySelectorAll('.recMini'));
  if (cards.length !== records.length) return `fail: ${cards.length} cards for ${records.length} records`;
  const unverified = cards.find((c) => !c.textContent.includes('무결성OK'));
  if (unverified) return 'fail: card says ' + unverified.textContent;
  click('.recMini [data-action="view-record"]');
  await until(() => $('#recordModal')?.open, 'the record detail');
  const badge = $('#recordModal .integrityBadge')?.textContent;
  const verdict = $('#recordModal .recordVerdict')?.textContent;
  const sameSigner = Boolean(fp) && rec.integrity.signerFingerprint === fp && rec.integrity.crypto.code === 'ok';
  // The first run may seal more than one record while start-up still loads.
  const counted = notice.replace(` 검증 ${records.length} `, ' 검증 {all} ');
  return `ok ${line.startsWith('선택됨: hearthlog_backup_') ? 'dropped' : line} | ${first} | ${counted} | ${badge} | ${verdict} | ${sameSigner ? 'this device' : 'other signer'}`;
} catch (err) {
  return 'fail: ' + err.message;
}

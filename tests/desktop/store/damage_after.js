// The start after that save: no notice, the store holds every record of IDS
// once (the amended one with both revisions) and no entry beside them.
try {
  await until(() => $('[data-action="tab"][data-tab="records"]'), 'the shell');
  await loaded();
  if ($('#toast.show')) return 'fail: a notice: ' + toastText();
  const records = (await stored())?.records || [];
  const ids = records.map((r) => r.id);
  if (ids.length !== IDS.length || [...ids].sort().join() !== [...IDS].sort().join()) {
    return `fail: stored ${ids.join(' ')}, sealed ${IDS.join(' ')}`;
  }
  if (AMEND && records.find((r) => r.id === AMEND).integrity.revisions.length !== 2) return 'fail: the amendment lost a revision';
  const entries = (await pageStore('keys')).filter((k) => k.startsWith('hearthlog_record_v1:'));
  if (entries.length !== IDS.length) return 'fail: record entries ' + entries.join(' ');
  click('[data-action="tab"][data-tab="records"]');
  await until(() => listedIds().length === IDS.length, 'every card');
  if ([...listedIds()].sort().join() !== [...IDS].sort().join()) return 'fail: listed ' + listedIds().join(' ');
  return `ok ${ids.length} stored and listed`;
} catch (err) {
  return 'fail: ' + err.message;
}

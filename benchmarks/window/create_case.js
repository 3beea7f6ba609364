// Creates a case over the stored records RUNS times in the window (party
// 학생7, a three-word query) and answers "ok MEDIAN_MS | ENGINE_MS | EACH_MS ..."
// from the click on "사건 기록 시작" to the notice "생성 완료 ✅", with the
// median time the engine calls were on their way. Runs after the
// page store helper and the desktop tests' helpers (until, click, type).
const runs = Number(window.__createRuns || 5);
try {
  await until(() => window.__benchTimes?.loaded, 'the stored state', 120000);
  const times = [];
  const engine = [];
  for (let r = 0; r < runs; r += 1) {
    document.querySelectorAll('dialog[open]').forEach((d) => d.close());
    click('.topNavBtn[data-tab="cases"]');
    await until(() => $('.caseCommandDeck [data-case-tab="create"]'), 'the cases tab');
    click('.caseCommandDeck [data-case-tab="create"]');
    await until(() => $('.caseActorRow'), 'the case form');
    type('.caseActorRow select[data-field="addTypeText"]', '학생', 'change');
    type('.caseActorRow select[data-field="addNameOther"]', '학생7', 'change');
    click('[data-action="add-case-actor"]');
    await until(() => !$('#btnCreateCase').disabled, 'the start button');
    type('textarea[data-field="query"]', '복도 언쟁 고성');
    const toast = $('#toast .toastMsg');
    if (toast) toast.textContent = '';
    window.__engineMs = 0;
    const t0 = performance.now();
    click('#btnCreateCase');
    await until(() => $('#toast .toastMsg')?.textContent === '생성 완료 ✅', 'the created notice', 60000);
    times.push(Math.round(performance.now() - t0));
    engine.push(Math.round(window.__engineMs));
    click('[data-action="clear-case"]');
    await sleep(300);
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  return `ok ${median(times)} | ${median(engine)} | ${times.join(' ')}`;
} catch (err) {
  return 'fail: ' + err.message;
}
